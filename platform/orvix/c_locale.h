// Formatted text that files and scripts exchange (PostScript numbers, the
// drawing width typed into the window) must not follow the user's locale: a
// host that called setlocale(LC_ALL, "") in a decimal-comma locale would
// otherwise write "0,5 setgray" and read "7.5" as 7. Everything in orvix
// that formats or scans numbers runs inside a CLocaleScope.
#ifndef ORVIX_C_LOCALE_H
#define ORVIX_C_LOCALE_H

#include <clocale>
#include <locale.h>

class CLocaleScope {
public:
    CLocaleScope() : previous_(Locale() ? uselocale(Locale()) : nullptr) {}
    ~CLocaleScope()
    {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    // One "C" locale for the life of the process (never freed: threads may hold it).
    static locale_t Locale()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return c;
    }
    locale_t previous_;
};

#endif
