// The load-config directory the loader reads (_load_config_used) and the Control Flow Guard
// pieces it names: the check and dispatch function pointers, set here to no-op defaults that the
// loader replaces with its own where the system enforces CFG, and the tables lld-link builds
// under /guard:cf and /guard:ehcont (the __guard_* symbols, which the linker defines).
//
// Every indirect call the compiler guards (/guard:cf) goes through __guard_dispatch_icall_fptr
// with its target in rax; the default passes straight on to the target. The loader also seeds
// the /GS security cookie named here before the module's entry point runs.
//
// A file-scope assembly block (Intel syntax, clang-cl's): the directory holds 32-bit fields
// filled from the linker's absolute symbols (__guard_flags), which C++ can only write as a
// run-time initialiser, too late for the loader.

// The no-op defaults, in their own text section so they are plain functions of the image.
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".globl __corvelle_guard_check_icall_nop\n"
    "__corvelle_guard_check_icall_nop:\n"  // check(target in rcx): every target passes
    "  ret\n"
    ".p2align 4\n"
    ".globl __corvelle_guard_dispatch_icall_nop\n"
    "__corvelle_guard_dispatch_icall_nop:\n"  // dispatch(target in rax): call it
    "  jmp rax\n");

// The pointers the compiler's guarded calls go through, read-only once loaded (.00cfg, which
// lld-link merges into .rdata; the loader unprotects it to write its own).
__asm__(
    ".section .00cfg,\"dr\"\n"
    ".p2align 3\n"
    ".globl __guard_check_icall_fptr\n"
    "__guard_check_icall_fptr:\n"
    "  .quad __corvelle_guard_check_icall_nop\n"
    ".globl __guard_dispatch_icall_fptr\n"
    "__guard_dispatch_icall_fptr:\n"
    "  .quad __corvelle_guard_dispatch_icall_nop\n"
    ".text\n");

// IMAGE_LOAD_CONFIG_DIRECTORY64 in its present full size (0x140 bytes), which tools read the EH
// continuation table from: the fields this build fills, the rest zero. Offsets in the comments.
__asm__(
    ".section .rdata,\"dr\"\n"
    ".p2align 3\n"
    ".globl _load_config_used\n"
    "_load_config_used:\n"
    "  .long .Lload_config_end - _load_config_used\n"  // 0x00 Size
    "  .long 0\n"                                       // 0x04 TimeDateStamp
    "  .short 0, 0\n"                                   // 0x08 MajorVersion, MinorVersion
    "  .long 0, 0, 0\n"        // 0x0C GlobalFlagsClear, GlobalFlagsSet, CriticalSection timeout
    "  .quad 0, 0, 0, 0, 0, 0\n"  // 0x18 DeCommit thresholds, LockPrefixTable, MaximumAllocation,
                                  //      VirtualMemoryThreshold, ProcessAffinityMask
    "  .long 0\n"                 // 0x48 ProcessHeapFlags
    "  .short 0, 0\n"             // 0x4C CSDVersion, DependentLoadFlags
    "  .quad 0\n"                 // 0x50 EditList
    "  .quad __security_cookie\n"            // 0x58 SecurityCookie
    "  .quad 0, 0\n"                         // 0x60 SEHandlerTable, SEHandlerCount (x86 only)
    "  .quad __guard_check_icall_fptr\n"     // 0x70 GuardCFCheckFunctionPointer
    "  .quad __guard_dispatch_icall_fptr\n"  // 0x78 GuardCFDispatchFunctionPointer
    "  .quad __guard_fids_table\n"           // 0x80 GuardCFFunctionTable
    "  .quad __guard_fids_count\n"           // 0x88 GuardCFFunctionCount
    "  .long __guard_flags\n"                // 0x90 GuardFlags
    "  .short 0, 0\n"                        // 0x94 CodeIntegrity: Flags, Catalog
    "  .long 0, 0\n"                         //      CatalogOffset, Reserved
    "  .quad __guard_iat_table\n"            // 0xA0 GuardAddressTakenIatEntryTable
    "  .quad __guard_iat_count\n"            // 0xA8 GuardAddressTakenIatEntryCount
    "  .quad __guard_longjmp_table\n"        // 0xB0 GuardLongJumpTargetTable
    "  .quad __guard_longjmp_count\n"        // 0xB8 GuardLongJumpTargetCount
    "  .quad 0, 0\n"                         // 0xC0 DynamicValueRelocTable, CHPEMetadataPointer
    "  .quad 0, 0\n"      // 0xD0 GuardRFFailureRoutine, GuardRFFailureRoutineFunctionPointer
    "  .long 0\n"         // 0xE0 DynamicValueRelocTableOffset
    "  .short 0, 0\n"     // 0xE4 DynamicValueRelocTableSection, Reserved2
    "  .quad 0\n"         // 0xE8 GuardRFVerifyStackPointerFunctionPointer
    "  .long 0, 0\n"      // 0xF0 HotPatchTableOffset, Reserved3
    "  .quad 0, 0\n"      // 0xF8 EnclaveConfigurationPointer, VolatileMetadataPointer
    "  .quad __guard_eh_cont_table\n"  // 0x108 GuardEHContinuationTable
    "  .quad __guard_eh_cont_count\n"  // 0x110 GuardEHContinuationCount
    "  .quad 0, 0, 0\n"  // 0x118 the XFG check, dispatch and table-dispatch pointers (unused)
    "  .quad 0\n"        // 0x130 CastGuardOsDeterminedFailureMode
    "  .quad 0\n"        // 0x138 GuardMemcpyFunctionPointer
    ".Lload_config_end:\n"
    ".text\n");
