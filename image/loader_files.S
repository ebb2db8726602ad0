// The compiled loader and its linker script, carried inside the tool so that it needs no files
// beside it.

        .macro  carry name, file
        .globl  \name, \name\()_end
\name:  .incbin "\file"
\name\()_end:
        .endm

        .section .rodata
        carry   loader_object, loader.o
        carry   loader_script, loader.ld

        .section .note.GNU-stack, "", %progbits
