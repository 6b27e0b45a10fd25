// Files the engine rewrites (catalogue, preference file, editor files) are replaced whole: the new
// text goes to a temporary file beside the target, is flushed to disk and renamed over the old
// file, so the target is always either the old file or the new one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tinyxml2 {
class XMLDocument;
}

// Replaces `path` with `data`. False (and the old file untouched) when any step fails.
bool ReplaceFileSafely(const std::filesystem::path& path, std::string_view data);
// Prints the document and replaces `path` with it, as above.
bool SaveXmlSafely(const tinyxml2::XMLDocument& document, const std::filesystem::path& path);
// Copies a file that exists but cannot be parsed beside it, so nothing is lost when it is later
// overwritten. An earlier copy may never have been looked at, so none is overwritten: the copy
// takes the first free name of "<name>.bad", "<name>.bad.1", "<name>.bad.2", ... Returns the
// copy's path, or an empty path when no copy could be made.
std::filesystem::path KeepAside(const std::filesystem::path& path);
// Renames the file to the first free put-aside name, as above; for when it cannot be copied.
std::filesystem::path MoveAside(const std::filesystem::path& path);
// Whether the file holds a NUL byte. tinyxml2 stops reading there and reports success when the
// root was complete, so whatever follows would be lost unseen at the next save.
bool HoldsNulByte(const std::filesystem::path& path);
