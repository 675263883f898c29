#include "liveset/detail/ParseArena.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace selvy::detail {

struct Arena {
    char* base = nullptr;
    size_t capacity = 0;
    size_t used = 0;
    size_t liveBlocks = 0;  ///< blocks handed out and not yet freed
    bool sealed = false;    ///< its scope has ended: nothing more is handed out
};

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// The parser's pages hold pointers and sizes; cache-line alignment also keeps two blocks from
// sharing a line.
constexpr size_t kAlignment = 64;

/// The arenas alive in the process, for the free function to tell their blocks from
/// `malloc`'s. Every access holds `mutex`; blocks are parser pages of tens of kilobytes or
/// more, so one uncontended lock per block costs nothing measurable.
struct ArenaList {
    std::mutex mutex;
    std::vector<Arena*> arenas;
};

ArenaList& arenaList()
{
    // Never destroyed: documents held by other static objects are freed during exit, in
    // whatever order those objects go.
    static ArenaList* const list = new ArenaList;
    return *list;
}

thread_local Arena* t_arena = nullptr;

void unmap(Arena* arena)
{
    munmap(arena->base, arena->capacity);
    delete arena;
}

Arena* mapArena(size_t bytes)
{
    const size_t capacity = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Reserve one huge page more so the start can be aligned to one.
    const size_t reserved = capacity + kHugePage;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(mapped);
    char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) / kHugePage * kHugePage);
    if (base > start) munmap(start, static_cast<size_t>(base - start));
    char* end = base + capacity;
    if (end < start + reserved) munmap(end, static_cast<size_t>(start + reserved - end));
    // Advice only: without huge pages the arena still saves the allocations.
    madvise(base, capacity, MADV_HUGEPAGE);
    auto* arena = new Arena;
    arena->base = base;
    arena->capacity = capacity;
    return arena;
}

// Set before `main`: the functions must not change while another thread parses.
const bool g_hooksInstalled = [] {
    pugi::set_memory_management_functions(allocateParserMemory, freeParserMemory);
    return true;
}();

}  // namespace

void* allocateParserMemory(size_t bytes)
{
    if (Arena* arena = t_arena) {
        const size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
        std::lock_guard lock(arenaList().mutex);
        if (rounded >= bytes && arena->capacity - arena->used >= rounded) {
            void* block = arena->base + arena->used;
            arena->used += rounded;
            ++arena->liveBlocks;
            return block;
        }
    }
    return std::malloc(bytes);
}

void freeParserMemory(void* block)
{
    if (!block) return;
    Arena* emptied = nullptr;
    {
        ArenaList& list = arenaList();
        std::lock_guard lock(list.mutex);
        const auto owner = std::find_if(list.arenas.begin(), list.arenas.end(), [&](const Arena* a) {
            return block >= a->base && block < a->base + a->capacity;
        });
        if (owner != list.arenas.end()) {
            Arena* arena = *owner;
            if (--arena->liveBlocks == 0 && arena->sealed) {
                list.arenas.erase(owner);
                emptied = arena;
            } else {
                return;
            }
        }
    }
    if (emptied)
        unmap(emptied);
    else
        std::free(block);
}

ParseArenaScope::ParseArenaScope(size_t bytes) : m_previous(t_arena)
{
    (void)g_hooksInstalled;
    if (bytes < kMinArenaBytes) return;
    m_arena = mapArena(bytes);
    if (!m_arena) return;
    {
        ArenaList& list = arenaList();
        std::lock_guard lock(list.mutex);
        list.arenas.push_back(m_arena);
    }
    t_arena = m_arena;
}

ParseArenaScope::~ParseArenaScope()
{
    t_arena = m_previous;
    if (!m_arena) return;
    bool unused = false;
    {
        ArenaList& list = arenaList();
        std::lock_guard lock(list.mutex);
        m_arena->sealed = true;
        if (m_arena->liveBlocks == 0) {
            list.arenas.erase(std::find(list.arenas.begin(), list.arenas.end(), m_arena));
            unused = true;
        }
    }
    if (unused) unmap(m_arena);
}

size_t liveParseArenas()
{
    ArenaList& list = arenaList();
    std::lock_guard lock(list.mutex);
    return list.arenas.size();
}

}  // namespace selvy::detail
