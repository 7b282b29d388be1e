#include "patch/install_room.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

#include "common/utilities.h"
#include "platform/files/files.h"
#include "platform/files/volume.h"

namespace {

// A file takes whole blocks.
constexpr std::uint64_t kBlock = 4096;

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Volumes by directory: a patch puts its files into a few directories.
class Volumes {
public:
    const velt::VolumeRoom* Of(const std::string& directory) {
        auto found = known_.find(directory);
        if (found == known_.end()) {
            velt::VolumeRoom room;
            const bool reached = velt::VolumeRoomOf(directory, room);
            found = known_.emplace(directory, reached ? std::optional(room) : std::nullopt).first;
        }
        return found->second ? &*found->second : nullptr;
    }

private:
    std::unordered_map<std::string, std::optional<velt::VolumeRoom>> known_;
};

}  // namespace

bool HasRoomForCopies(const std::vector<PlannedCopy>& files, RoomShortage& shortage) {
    Volumes volumes;
    struct Need {
        std::uint64_t bytes = 0;
        std::uint64_t available = 0;
        std::string directory;
    };
    std::map<std::uint64_t, Need> needs;
    for (const PlannedCopy& file : files) {
        const std::string targetDir = DirectoryOf(file.target);
        const velt::VolumeRoom* target = volumes.Of(targetDir);
        if (!target) continue;
        if (file.mayMove) {
            const velt::VolumeRoom* source = volumes.Of(DirectoryOf(file.source));
            if (source && source->volume == target->volume) continue;
        }
        Need& need = needs[target->volume];
        if (need.directory.empty()) need.directory = targetDir;
        need.available = target->freeBytes;
        need.bytes += (static_cast<std::uint64_t>(std::max<std::int64_t>(LocalFileSize(file.source), 0)) + kBlock - 1) / kBlock * kBlock;
    }
    for (const auto& [volume, need] : needs) {
        if (need.bytes <= need.available) continue;
        shortage = {need.directory, need.bytes, need.available};
        return false;
    }
    return true;
}
