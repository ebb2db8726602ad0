#include "startup/memory_map.h"
#include "startup/mips.h"

// startup: the image's first byte. Sets up the processor, moves the image to the link address and
// enters boot_main there.
//
// In:  a0-a3 from the firmware, passed on untouched. No stack yet. Clobbers t0-t3, ra, sp.
//
// It runs wherever the firmware put it, so every branch is relative, and link addresses are only
// data until the last jump. An indented instruction is in a delay slot.

        .set    noreorder
        .set    noat
        .section .startup, "ax"
        .balign 4
        .globl  startup
        .type   startup, @function
startup:
        // 1. No watchpoints, no interrupts, kernel mode, kseg0 cached, the timer reset.
        mtc0    $zero, CP0_WATCH_LO
        mtc0    $zero, CP0_WATCH_HI
        mtc0    $zero, CP0_CAUSE

        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_CU0 | STATUS_KSU_ERL_EXL_IE
        or      $t0, $t1
        xori    $t0, STATUS_KSU_ERL_EXL_IE
        mtc0    $t0, CP0_STATUS
        ehb

        mfc0    $t0, CP0_CONFIG
        li      $t1, ~CONFIG_K0
        and     $t0, $t1
        ori     $t0, CONFIG_K0_WRITE_BACK
        mtc0    $t0, CP0_CONFIG
        nop

        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        // 2. How far from the link address are we? The kernel later finds this ra.
        la      $t0, .Lhere
        bal     .Lhere
         nop
.Lhere: .if     .Lhere - startup != 0x5C
        .error  "the bal target must lie at offset 0x5C"
        .endif
        subu    $t0, $ra, $t0
        la      $t2, state_start
        beqz    $t0, .Lin_place
         li     $t1, LINK_ADDRESS

        // 3. Copy the image, from t0 to t1, up to the state words.
        addu    $t0, $t1
.Lcopy: lw      $t3, 0($t0)
        addiu   $t1, 4
        sw      $t3, -4($t1)
        slt     $t3, $t1, $t2
        bnez    $t3, .Lcopy
         addiu  $t0, 4

        // 4. The copy is still in the data cache, which instruction fetches do not see.
        li      $t1, LINK_ADDRESS
.Lline: cache   HIT_WRITEBACK_INVALIDATE_D, 0($t1)
        cache   HIT_INVALIDATE_I, 0($t1)
        addiu   $t1, CACHE_LINE_SIZE
        bne     $t1, $t2, .Lline
         nop
        sync

        // 5. Zero the state words.
.Lin_place:
        la      $t1, stack_bottom
.Lzero: addiu   $t2, 4
        bne     $t2, $t1, .Lzero
         sw     $zero, -4($t2)

        // 6. Take the stack, and leave for the link address.
        la      $sp, stack_top - ARGUMENT_HOMES_SIZE
        la      $t0, boot_main
        jr      $t0
         nop
        .size   startup, . - startup
