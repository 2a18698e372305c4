// File: yeb/folder_trust.hpp
//
// Which folders yeb trusts with what it writes. A folder another user can
// change could hold a perch they planted (recording the victim's session)
// or a spool.db that is a link to a file of their choosing, which yeb would
// then create or write as the victim. So the data home, `yebery/` and each
// perch must be owned by the user yeb runs as and not writable by others
// (the mode's "other" write bit); `yebery/` and the perches must also be
// folders themselves, not symbolic links. The data home may be a link (the
// user's own setting points there); it is resolved once, so every path yeb
// builds below it holds no link but the ones it checks.
//
// Folders yeb creates itself (the data home and its missing parents) get
// mode 0700 whatever the umask.
//
//   const auto home = trusted_data_home(*data_home(env));

#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "yeb/status.hpp"

namespace yeb {

enum class FolderTrust {
  trusted,    //!< a folder of the running user that no one else may write
  missing,    //!< nothing there
  untrusted,  //!< anything else; FolderCheck::problem says why
};

struct FolderCheck {
  FolderTrust trust = FolderTrust::missing;
  std::string problem{};
};

//! Whether `folder` is trusted; a symbolic link there is untrusted unless
//! `follow_link` says to judge what it points to.
FolderCheck check_folder(const std::filesystem::path& folder,
                         bool follow_link = false);

//! The data home resolved to its real path, when it is a trusted folder;
//! nullopt when it does not exist; an error naming the problem otherwise.
StatusOr<std::optional<std::filesystem::path>> trusted_data_home(
    const std::filesystem::path& home);

//! Creates `folder` and its missing parents with mode 0700; an error when
//! one cannot be made. Folders that exist are left as they are.
Status create_private_folders(const std::filesystem::path& folder);

}  // namespace yeb
