#include "platform/version/own_version.h"

#include "platform/version/version_block_builder.h"

namespace velt::version {

const std::vector<std::uint8_t>& OwnVersionBlock() {
    static const std::vector<std::uint8_t> block = [] {
        VersionBlockContents layout;
        layout.fixed = MakeFixedFileInfo(4, 0, 0, 0);
        // Written as a Windows-1252 escape so that the text does not depend on
        // the compiler's execution character set.
        layout.tables.push_back({"040904B0",
                               {{"Author", "KestroWorks Patch Team"},
                                {"FileDescription", "AutoAktualisierung"},
                                {"FileVersion", "4, 0, 0, 0"},
                                {"LegalCopyright", "Copyright \xA9 1998 KestroWorks"},
                                {"ProductName", "VELTPat"},
                                {"ProductVersion", "4, 0, 0, 0"}}});
        layout.translations.push_back({0x0409, 0x04B0});
        return BuildVersionBlock(layout);
    }();
    return block;
}

}  // namespace velt::version
