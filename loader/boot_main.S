#include "startup/memory_map.h"

// boot_main: keeps the firmware's registers while prepare_kernel does the work, then hands over.
// In assembly because C++ cannot promise a jump that leaves sp and ra as they came.
//
// In:  a0-a3 from the firmware, sp and ra from startup.
// Out: a jump through t9 to the kernel, with a0-a3, s0-s7, fp, sp and ra as they came in.

#define KEPT_REGISTERS $a0, $a1, $a2, $a3, $s0, $s1, $s2, $s3, $s4, $s5, $s6, $s7, $fp, $ra
#define FRAME_SIZE (ARGUMENT_HOMES_SIZE + 14 * 4)

        // Applies sw or lw to each kept register and its slot in the frame.
        .macro  each_kept operation
        .set    .Lslot, ARGUMENT_HOMES_SIZE
        .irp    register, KEPT_REGISTERS
        \operation \register, .Lslot($sp)
        .set    .Lslot, .Lslot + 4
        .endr
        .endm

        .set    noreorder
        .text
        .globl  boot_main
        .type   boot_main, @function
boot_main:
        addiu   $sp, -FRAME_SIZE
        each_kept sw

        jal     prepare_kernel
         nop
        move    $t9, $v0

        each_kept lw
        jr      $t9
         addiu  $sp, FRAME_SIZE
        .size   boot_main, . - boot_main
