/* The sections the linker would place after the text, moved before it:
   every run executes the start-up and shut-down code of .init and .fini,
   and calls the C library's string functions through .iplt, so at the end
   of the text they would keep one more 64 KB window of it in memory. The
   rest of the layout is lld's own (INSERT keeps it). */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;
