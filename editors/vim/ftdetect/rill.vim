" rill scripts: *.rill files, and scripts whose first line runs rill.
au BufRead,BufNewFile *.rill setfiletype rill
au BufRead,BufNewFile * if getline(1) =~# '^#!.*\<rill\>' | setfiletype rill | endif
