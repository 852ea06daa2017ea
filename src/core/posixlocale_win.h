#pragma once
// Included before every source of the Windows build: the POSIX locale functions that the number
// and error texts use, on the C runtime's own.
#ifdef __cplusplus
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <locale.h>

using locale_t = _locale_t;
#define LC_ALL_MASK LC_ALL
inline locale_t newlocale(int category, const char *name, locale_t)
{
    return _create_locale(category, name);
}
inline void freelocale(locale_t locale)
{
    _free_locale(locale);
}
inline double strtod_l(const char *s, char **end, locale_t locale)
{
    return _strtod_l(s, end, locale);
}
inline float strtof_l(const char *s, char **end, locale_t locale)
{
    return float(_strtod_l(s, end, locale));
}
inline char *strerror_l(int error, locale_t)
{
    return std::strerror(error);
}
#ifndef EDQUOT
#define EDQUOT 122
#endif
#endif
