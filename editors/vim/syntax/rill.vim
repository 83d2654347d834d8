" Vim syntax file for rill scripts (*.rill).
" Install: copy syntax/ and ftdetect/ into ~/.vim (or a directory of
" 'runtimepath'); Debian's package puts them under /usr/share/rill/vim.

if exists("b:current_syntax")
  finish
endif

" Names may hold dots (system.err.msg), so a dot is part of a word.
syn iskeyword @,48-57,_,.
syn case match

syn keyword rillStatement for next goto return if then else endif to step eval
syn keyword rillStatement load end import
syn keyword rillCommand input output print clr location sleep shell
syn keyword rillFunction len mid left right instr val str trim ltrim rtrim
syn keyword rillFunction lcase ucase csv vsc chop match replace abs int hex
syn keyword rillFunction oct bin xeh tco nib sqrt exp log10 log sin cos tan
syn keyword rillFunction asin acos atan fread fwrite jis asc format

syn match rillSystemVariable "\<\(system\.[A-Za-z0-9_.]\+\|time\.[a-z]\+\|rand\|args\|this\|ans\)\>"
syn match rillSystemVariable "@this\>"
syn match rillSystemVariable "#"

" An exponent has no sign: in 1e-3 the minus is an operator (1e minus 3).
syn match rillNumber "\<\d\+\(\.\d*\)\=\([eE]\d*\)\="
syn match rillOperator "==\|<>\|<=\|>=\|&&\|||\|[-+*/^%<>=]"

syn match rillEscape contained "\\\(x\x\x\|.\)"
syn region rillString start=+"+ skip=+\\.+ end=+"\|$+ contains=rillEscape

syn match rillComment "'.*$"
syn match rillShebang "\%1l^#!.*$"

syn match rillLabel "^\s*[^ \t'"=@][^ \t'"=]*:\ze\s*\('\|$\)"
syn match rillSubHead "^\s*@[^ \t'=[]\+\(\[[^]]*\]\)\=\ze\(\s\|'\|$\)"
syn match rillSubEnd "^\s*_@"

hi def link rillStatement Statement
hi def link rillCommand Function
hi def link rillFunction Function
hi def link rillSystemVariable Identifier
hi def link rillNumber Number
hi def link rillOperator Operator
hi def link rillString String
hi def link rillEscape SpecialChar
hi def link rillComment Comment
hi def link rillShebang PreProc
hi def link rillLabel Label
hi def link rillSubHead Function
hi def link rillSubEnd Statement

let b:current_syntax = "rill"
