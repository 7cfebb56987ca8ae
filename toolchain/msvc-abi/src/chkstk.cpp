// __chkstk: called by functions whose frame exceeds a page, with the frame size in rax; touches
// each page from the stack pointer down so the guard page moves one page at a time, and leaves
// every register but r10 and r11 (and the flags) as it found them.
// A file-scope assembly block (Intel syntax, clang-cl's), so the folder holds C++ only.
__asm__(
    ".text\n"
    ".globl __chkstk\n"
    "__chkstk:\n"
    "  push rcx\n"
    "  push rax\n"
    "  lea rcx, [rsp + 24]\n"  // the caller's stack pointer before its call
    "  cmp rax, 0x1000\n"
    "  jb .Lchkstk_last\n"
    ".Lchkstk_page:\n"
    "  sub rcx, 0x1000\n"
    "  or qword ptr [rcx], 0\n"
    "  sub rax, 0x1000\n"
    "  cmp rax, 0x1000\n"
    "  ja .Lchkstk_page\n"
    ".Lchkstk_last:\n"
    "  sub rcx, rax\n"
    "  or qword ptr [rcx], 0\n"
    "  pop rax\n"
    "  pop rcx\n"
    "  ret\n");
