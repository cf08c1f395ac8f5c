// The start-up snapshot (header and blob), built with the binary and
// embedded as read-only data; the renderer reads it through the two symbols
// (weak there, for executables without it).
#ifndef PAGE_SNAPSHOT_PATH
#error "the build names the page snapshot"
#endif

__asm__(".section .rodata\n"
        ".balign 16\n"
        ".globl brivanel_page_snapshot_start\n"
        ".globl brivanel_page_snapshot_end\n"
        "brivanel_page_snapshot_start:\n"
        ".incbin \"" PAGE_SNAPSHOT_PATH "\"\n"
        "brivanel_page_snapshot_end:\n"
        ".previous\n");

