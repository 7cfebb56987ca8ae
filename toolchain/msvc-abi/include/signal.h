// Wine's <signal.h> with the Universal CRT's sig_atomic_t.
#pragma once
#include_next <signal.h>
typedef int sig_atomic_t;
