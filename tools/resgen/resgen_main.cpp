// veltresgen OUTPUT_DIR: draws the icons 128 and 129 in 16, 32 and 48
// pixels, writes each as a PNG file and all of them as a C++ table
// (icons_data.cpp) for the resources library.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <string>

#include "tools/resgen/icon_painter.h"

namespace {

constexpr int kIconIds[] = {128, 129};
constexpr int kSizes[] = {16, 32, 48};

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::string ByteList(const QByteArray& bytes) {
    std::string out;
    char hex[8];
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(bytes[i]));
        out += hex;
        if (i % 16 == 15) out += "\n    ";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltresgen OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string code =
        "// Made by veltresgen: the program's icons as PNG images.\n"
        "#include \"platform/ui/resource_icons.h\"\n\n"
        "namespace velt::res {\n\nnamespace {\n\n";
    std::string tables;
    for (int id : kIconIds) {
        std::string images = "const velt::ui::IconImageData kIcon" + std::to_string(id) + "[] = {\n";
        for (int size : kSizes) {
            QByteArray png = Png(velt::resgen::PaintIcon(id, size));
            std::string name = "icon" + std::to_string(id) + "_" + std::to_string(size);
            QFile file(QString::fromStdString(dir + "/" + name + ".png"));
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
                std::fprintf(stderr, "veltresgen: cannot write %s.png\n", name.c_str());
                return 1;
            }
            code += "const unsigned char k_" + name + "[] = {\n    " + ByteList(png) + "\n};\n";
            images += "    {" + std::to_string(size) + ", k_" + name + ", sizeof k_" + name + "},\n";
        }
        images += "};\n";
        code += images;
        tables += "    {" + std::to_string(id) + ", kIcon" + std::to_string(id) + ", sizeof kIcon" + std::to_string(id) +
                  " / sizeof kIcon" + std::to_string(id) + "[0]},\n";
    }
    code += "\nconst velt::ui::IconResourceData kIcons[] = {\n" + tables + "};\n\n}  // namespace\n\n";
    code +=
        "const velt::ui::IconResourceData* FindIcon(int id) {\n"
        "    for (const auto& icon : kIcons)\n"
        "        if (icon.id == id) return &icon;\n"
        "    return nullptr;\n"
        "}\n\n}  // namespace velt::res\n";
    QFile out(QString::fromStdString(dir + "/icons_data.cpp"));
    if (!out.open(QIODevice::WriteOnly) || out.write(code.data(), static_cast<qint64>(code.size())) < 0) {
        std::fprintf(stderr, "veltresgen: cannot write icons_data.cpp\n");
        return 1;
    }
    return 0;
}
