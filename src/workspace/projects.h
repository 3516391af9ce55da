#pragma once
// The user's saved projects: one folder per project id inside
// "<data folder>/projects", each holding "project.json", "meta.json" and
// "thumb.jpg".
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "ipc/app.h"

namespace morvela::projects {

// "<data folder>/projects", or "./projects" when the data folder is unknown.
std::filesystem::path projects_root();
// 1 to 64 of A-Z a-z 0-9 - _.
bool valid_id(const std::string& id);
// The project's folder, or "Invalid project id: {id}". The id is checked
// before any path is built from it.
Result<std::filesystem::path> project_dir(const std::string& id);
// Writes through "<stem>.tmp" beside the target, flushed and renamed into place.
Status write_atomic(const std::filesystem::path& target, const std::string& bytes);
// Apparent size of everything below a folder; symbolic links count their own length.
uint64_t dir_size(const std::filesystem::path& dir);

Result<ojson> list_projects(App& app);
Result<ojson> read_project(App& app, const std::string& id);
Result<ojson> write_project(App& app, const std::string& id, const json& meta, const json& data);
Result<ojson> delete_project(App& app, const std::string& id);
Result<ojson> copy_project_thumbnail(App& app, const std::string& from_id, const std::string& to_id);
Result<ojson> get_projects_stats(App& app);

// Grabs the frame at `seconds` (the first frame past the end) of `video` into
// the project's "thumb.jpg"; gives that file's path.
Result<std::string> capture_thumbnail(const std::string& id, const std::string& video, double seconds);
// Shows the projects folder (made when missing) in the file manager.
Status reveal_projects_dir();

}  // namespace morvela::projects
