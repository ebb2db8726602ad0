// Every text that the loader prints, as one table. In assembly because C++ promises neither the
// order of separate arrays nor what lies between them.

        .macro  message name, text
        .globl  \name
\name:  .asciz  "\text"
        .balign 4, 0
        .endm

        .section .messages, "a"
        .balign 4

        message message_empty,          ""
        message message_print_overflow, "fatal error in lp_Print!"
        message message_banner,         "\n\nKelvane kernel loader for AR7XXX/AR9XXX\n"
        message message_authors,        "Written by the Kelvane maintainers\n"
        message message_bad_properties, "Incorrect LZMA stream properties!\n"
        message message_halted,         "\nSystem halted!\n"
        message message_decompressing,  "Decompressing kernel... "
        message message_done,           "done!\n"
        message message_failed,         "failed, "
        message message_data_error,     "data error!\n"
        message message_starting,       "Starting kernel at %08x...\n\n"

        .globl  messages_end
messages_end:
