/* The sections the linker would place after the text, moved before it:
   every run executes the start-up and shut-down code of .init and .fini,
   and calls the C library's string functions through .iplt, so at the end
   of the text they would keep one more 64 KB window of it in memory. The
   text starts on a 64 KB boundary: the kernel maps it in windows aligned
   so, and the code every run executes, which comes first, then fills
   whole windows instead of the tail of one. The rest of the layout is
   lld's own (INSERT keeps it). */
SECTIONS {
  .init : ALIGN(0x10000) { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;
