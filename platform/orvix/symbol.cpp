// Symbols: texts interned for the life of the process. The table is
// process-wide state that is never released, so it lives outside the
// counted host heap.
#include "orvix.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

std::mutex symbolLock;
std::unordered_map<std::string, QSymbol> &SymbolTable()
{
    static auto *table = new std::unordered_map<std::string, QSymbol>();
    return *table;
}

} // namespace

extern "C" QSymbol qsym_GetIdentifier(const char *text)
try {
    if (!text) return 0;
    std::lock_guard<std::mutex> hold(symbolLock);
    auto &table = SymbolTable();
    auto found = table.find(text);
    if (found != table.end()) return found->second;
    QSymbol symbol = static_cast<QSymbol>(table.size() + 1);
    table.emplace(text, symbol);
    return symbol;
} catch (const std::exception &) {
    return 0; /* out of memory */
}
