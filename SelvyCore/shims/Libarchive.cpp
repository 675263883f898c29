// libarchive, opened on first use: only pack installs and archive listings need it.
#include "shims/Libraries.h"
#include "shims/SharedLibrary.h"

#include <archive.h>
#include <archive_entry.h>

namespace selvy::shims {
namespace {
// Every function in this file reaches the library through this one object. Its open is attempted
// once per process and the outcome is kept, so after a failed open each later call gets the same
// answer without trying again.
SharedLibrary& libarchive()
{
    // Building the object only stores the name. The library is loaded by the first call of
    // `available`, `failure` or `symbol`, and C++ makes the building of a local static safe when
    // several threads arrive together.
    static SharedLibrary library({SELVY_SONAME_LIBARCHIVE});
    return library;
}
}  // namespace

// Asking for the reason also tries the open if nothing has yet, so an empty string means the
// library is open, not that it is untried.
const std::string& libarchiveFailure() { return libarchive().failure(); }

}  // namespace selvy::shims

using selvy::shims::libarchive;

// Every archive and entry starts here: without the library there is none.
extern "C" struct archive* archive_read_new(void)
{
    // This test has to come before the lookup below: `symbol` ends the process when the library is
    // not open, while a null lets the caller report `libarchiveFailure`.
    if (!libarchive().available()) return nullptr;
    // The address is looked up on the first call that gets this far and kept in a static, so later
    // calls go straight to the library.
    SELVY_SHIM_REAL(libarchive(), archive_read_new);
    return real();
}
extern "C" struct archive* archive_write_new(void)
{
    // A null can also come from the library itself; `libarchiveFailure` tells the two apart, being
    // empty when the library is open.
    if (!libarchive().available()) return nullptr;
    SELVY_SHIM_REAL(libarchive(), archive_write_new);
    return real();
}
extern "C" struct archive_entry* archive_entry_new(void)
{
    // An entry can be made without a reader or writer, so it needs a test of its own.
    if (!libarchive().available()) return nullptr;
    SELVY_SHIM_REAL(libarchive(), archive_entry_new);
    return real();
}

// From here on nothing tests for the library, since each function takes an archive or entry that
// only an open library can have made. A caller must therefore stop at a null from the functions
// above: passing it on to one of these, even to free it, ends the process in `symbol` when the
// library is missing.
SELVY_SHIM(libarchive(), const char*, archive_error_string, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_read_free, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_read_support_filter_all, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_read_support_format_all, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_read_support_format_zip, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_read_set_options, (struct archive* a, const char* options), (a, options))
SELVY_SHIM(libarchive(), int, archive_read_open_filename, (struct archive* a, const char* file, size_t blockSize), (a, file, blockSize))
SELVY_SHIM(libarchive(), int, archive_read_next_header, (struct archive* a, struct archive_entry** entry), (a, entry))
SELVY_SHIM(libarchive(), la_ssize_t, archive_read_data, (struct archive* a, void* buffer, size_t size), (a, buffer, size))
SELVY_SHIM(libarchive(), int, archive_read_data_skip, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_write_free, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_write_close, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_write_set_format_zip, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_write_zip_set_compression_deflate, (struct archive* a), (a))
SELVY_SHIM(libarchive(), int, archive_write_set_options, (struct archive* a, const char* options), (a, options))
SELVY_SHIM(libarchive(), int, archive_write_open_filename, (struct archive* a, const char* file), (a, file))
SELVY_SHIM(libarchive(), int, archive_write_header, (struct archive* a, struct archive_entry* entry), (a, entry))
SELVY_SHIM(libarchive(), la_ssize_t, archive_write_data, (struct archive* a, const void* data, size_t size), (a, data, size))
SELVY_SHIM(libarchive(), void, archive_entry_free, (struct archive_entry* e), (e))
SELVY_SHIM(libarchive(), __LA_MODE_T, archive_entry_filetype, (struct archive_entry* e), (e))
SELVY_SHIM(libarchive(), const char*, archive_entry_pathname, (struct archive_entry* e), (e))
SELVY_SHIM(libarchive(), const char*, archive_entry_pathname_utf8, (struct archive_entry* e), (e))
SELVY_SHIM(libarchive(), const char*, archive_entry_symlink, (struct archive_entry* e), (e))
SELVY_SHIM(libarchive(), const char*, archive_entry_symlink_utf8, (struct archive_entry* e), (e))
SELVY_SHIM(libarchive(), void, archive_entry_set_filetype, (struct archive_entry* e, unsigned int type), (e, type))
SELVY_SHIM(libarchive(), void, archive_entry_set_mtime, (struct archive_entry* e, time_t seconds, long nanoseconds), (e, seconds, nanoseconds))
SELVY_SHIM(libarchive(), void, archive_entry_set_pathname_utf8, (struct archive_entry* e, const char* path), (e, path))
SELVY_SHIM(libarchive(), void, archive_entry_set_symlink_utf8, (struct archive_entry* e, const char* path), (e, path))
SELVY_SHIM(libarchive(), void, archive_entry_set_perm, (struct archive_entry* e, __LA_MODE_T mode), (e, mode))
SELVY_SHIM(libarchive(), void, archive_entry_set_size, (struct archive_entry* e, la_int64_t size), (e, size))
