/* The default window icon as raw RGBA, in ELF assembler syntax (the section
   flags and .note.GNU-stack are ELF's). SHEETCLEAVE_WINDOW_ICON is the path of
   icons/32x32.rgba, given by the build. */
#define STRINGIFY2(x) #x
#define STRINGIFY(x) STRINGIFY2(x)
    .section .rodata.sheetcleave_window_icon,"a"
    .balign 16
    .globl sheetcleave_window_icon
    .hidden sheetcleave_window_icon
sheetcleave_window_icon:
    .incbin STRINGIFY(SHEETCLEAVE_WINDOW_ICON)
    .globl sheetcleave_window_icon_end
    .hidden sheetcleave_window_icon_end
sheetcleave_window_icon_end:
    .section .note.GNU-stack,"",@progbits
