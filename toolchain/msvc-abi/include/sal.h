// Wine's <sal.h> with the source annotations Microsoft's STL uses that Wine leaves out; all of
// them annotate for analysers only and expand to nothing.
#pragma once
#include_next <sal.h>
#ifndef _Analysis_assume_
// The argument is discarded without being evaluated, so an expression with side effects would have
// none here. The #ifndef keeps any definition Wine already supplies.
#define _Analysis_assume_(expr)
#endif
#ifndef _Check_return_opt_
#define _Check_return_opt_
#endif
#ifndef _Field_z_
#define _Field_z_
#endif
#ifndef _Guarded_by_
// The lock's name vanishes in preprocessing, so it need not be declared at this point.
#define _Guarded_by_(lock)
#endif
#ifndef _Pre_satisfies_
#define _Pre_satisfies_(expr)
#endif
#ifndef _Post_satisfies_
#define _Post_satisfies_(expr)
#endif
#ifndef _Ret_z_
#define _Ret_z_
#endif
#ifndef _Ret_opt_z_
#define _Ret_opt_z_
#endif
#ifndef _Printf_format_string_
#define _Printf_format_string_
#endif
#ifndef _Scanf_format_string_
#define _Scanf_format_string_
#endif
#ifndef _Acquires_exclusive_lock_
#define _Acquires_exclusive_lock_(lock)
#endif
#ifndef _Releases_exclusive_lock_
#define _Releases_exclusive_lock_(lock)
#endif
#ifndef _Acquires_shared_lock_
#define _Acquires_shared_lock_(lock)
#endif
#ifndef _Releases_shared_lock_
#define _Releases_shared_lock_(lock)
#endif
#ifndef _Requires_lock_held_
#define _Requires_lock_held_(lock)
#endif
#ifndef _When_
// A nested annotation is dropped along with the condition, so it needs no definition of its own.
// Commas inside its parentheses do not count as argument separators.
#define _When_(cond, annotation)
#endif
#ifndef _Post_equal_to_
#define _Post_equal_to_(expr)
#endif
#ifndef _Inout_bytecount_
#define _Inout_bytecount_(size)
#endif
#ifndef _Ret_range_
#define _Ret_range_(low, high)
#endif
