// BOOL, TRUE and FALSE: the truth type of the plain C exports (codec factories and their interfaces).
#pragma once

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
