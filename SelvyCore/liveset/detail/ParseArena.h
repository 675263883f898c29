#pragma once

#include <cstddef>

namespace selvy::detail {

/// Memory for loading one large set: a single reservation of address space, backed by huge
/// pages where the kernel allows it, from which the inflated text and the parser's pages are
/// handed out front to back. A large set then costs a few dozen page faults instead of tens
/// of thousands, and one mapping instead of thousands of allocations.
///
/// The XML parser takes its memory through process-wide functions; they are set once before
/// `main` (so no thread can be parsing while they change) and serve every other caller from
/// `malloc` exactly as before. Only allocations made on the thread that holds a scope, while
/// it holds it, come from its arena; any thread may free them. An arena is unmapped when its
/// scope has ended and the last block taken from it is freed.
class ParseArenaScope {
public:
    /// Opens an arena of at least `bytes` for this thread; below `kMinArenaBytes`, or when
    /// the address space cannot be reserved, allocations stay with `malloc`.
    explicit ParseArenaScope(size_t bytes);
    ~ParseArenaScope();
    ParseArenaScope(const ParseArenaScope&) = delete;
    ParseArenaScope& operator=(const ParseArenaScope&) = delete;

    /// True when an arena serves this thread's allocations.
    bool active() const { return m_arena != nullptr; }

    /// Smaller sets are not worth a mapping of their own.
    static constexpr size_t kMinArenaBytes = size_t{4} << 20;

private:
    struct Arena* m_arena = nullptr;
    struct Arena* m_previous = nullptr;
};

/// Memory the XML parser may own and free: from the thread's arena when one is open, else
/// from `malloc`. Null when there is none.
void* allocateParserMemory(size_t bytes);
/// Frees memory from `allocateParserMemory` or `malloc` (null is ignored).
void freeParserMemory(void* block);

/// How many arenas are mapped now (a diagnostic for tests).
size_t liveParseArenas();

}  // namespace selvy::detail
