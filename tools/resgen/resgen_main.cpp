// veltresgen OUTPUT_DIR: draws the program's pictures and writes each as a
// file (PNG, BMP) and all of them as C++ tables for the resources library:
// the icons 128 and 129 in 16, 32 and 48 pixels (icons_data.cpp), the
// bitmaps 130, 134 and 145 as BMP files (bitmaps_data.cpp) and the
// animation clips 138 and 142 as frame strips (animations_data.cpp).
// veltresgen --app-icons DIR: icon 128 for the desktop, as
// DIR/NxN/apps/veltpat.png in the icon theme's usual sizes.
#include <QBuffer>
#include <QGuiApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <string>

#include "resources/resource.h"
#include "tools/resgen/animation_painter.h"
#include "tools/resgen/bitmap_painter.h"
#include "tools/resgen/icon_painter.h"

namespace {

// Paints pictures through the resgen painters, encodes them in memory and writes the same bytes
// twice: as a picture file and as hexadecimal text inside a generated C++ source. Each generated
// source holds the byte arrays, then a table of ids, pointers and sizes, then a lookup function
// that searches the table. The bitmap and animation writers do this on their own, while main
// builds the icon source itself because an icon has several sizes. The first failure ends the run
// with status 1. The desktop icon mode writes picture files alone and no C++.
constexpr int kIconIds[] = {IDI_VELTPAT, IDI_WAIT};
constexpr int kSizes[] = {16, 32, 48};

// Saves into a memory buffer, so the picture file and the C++ array get identical bytes. The
// result of save is not passed on: a null image leaves the array empty, which the bitmap and
// animation writers test for.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray Png(const QImage& image) { return Encoded(image, "PNG"); }

// Replaces an existing file. A short write counts as a failure as well as a failed open. The
// directory must already exist, since QFile creates none.
bool WriteFile(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "veltresgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Turns the bytes into the body of an array initialiser, with a line break after every sixteenth
// byte (i = 15, 31 and so on). The trailing comma is legal there.
std::string ByteList(const QByteArray& bytes) {
    std::string out;
    char hex[8];
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The cast matters where char is signed: a byte 0x89 would otherwise widen to 0xffffff89.
        // With it the text has five characters, such as "0x89,", and fits the buffer.
        std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(bytes[i]));
        out += hex;
        if (i % 16 == 15) out += "\n    ";
    }
    return out;
}

// Collects the arrays in code and the table rows in table, because the rows refer to the arrays by
// name and must follow them. Bitmap 130 gives the array k_bitmap130 and the row {130, k_bitmap130,
// sizeof k_bitmap130}. The C++ source is written last, after the BMP files have succeeded.
bool WriteBitmaps(const std::string& dir) {
    std::string code =
        "// Made by veltresgen: the program's bitmaps as BMP files.\n"
        "#include \"resources/resources.h\"\n\n"
        "namespace velt::res {\n\nnamespace {\n\n";
    std::string table;
    for (int id : velt::resgen::BitmapIds()) {
        QByteArray bmp = Encoded(velt::resgen::PaintBitmap(id), "BMP");
        std::string name = "bitmap" + std::to_string(id);
        // Empty bytes mean that nothing was painted: PaintBitmap returns a null image for an id it
        // does not know. Stopping here keeps an empty array out of the source.
        if (bmp.isEmpty() || !WriteFile(dir + "/" + name + ".bmp", bmp)) return false;
        code += "const unsigned char k_" + name + "[] = {\n    " + ByteList(bmp) + "\n};\n";
        table += "    {" + std::to_string(id) + ", k_" + name + ", sizeof k_" + name + "},\n";
    }
    code += "\nconst BitmapResourceData kBitmaps[] = {\n" + table + "};\n\n}  // namespace\n\n";
    // The generated lookup stands outside the unnamed namespace so that other sources can link to
    // it, while the arrays and the table stay private. An unknown id gives nullptr.
    code +=
        "const BitmapResourceData* FindBitmap(int id) {\n"
        "    for (const auto& b : kBitmaps)\n"
        "        if (b.id == id) return &b;\n"
        "    return nullptr;\n"
        "}\n\n}  // namespace velt::res\n";
    return WriteFile(dir + "/bitmaps_data.cpp", QByteArray::fromStdString(code));
}

// Works like WriteBitmaps, but stores PNG, which keeps the strip's alpha channel.
bool WriteAnimations(const std::string& dir) {
    std::string code =
        "// Made by veltresgen: the program's animation clips as frame strips.\n"
        "#include \"resources/resources.h\"\n\n"
        "namespace velt::res {\n\nnamespace {\n\n";
    std::string table;
    for (int id : velt::resgen::AnimationIds()) {
        velt::resgen::Clip clip = velt::resgen::PaintAnimation(id);
        QByteArray png = Png(clip.strip);
        std::string name = "clip" + std::to_string(id);
        if (png.isEmpty() || !WriteFile(dir + "/" + name + ".png", png)) return false;
        code += "const unsigned char k_" + name + "[] = {\n    " + ByteList(png) + "\n};\n";
        // The frame width, count and duration go into the row because the PNG holds just one wide
        // picture, and a reader needs them to cut and time the frames. Their order must match the
        // fields of AnimationResourceData.
        table += "    {" + std::to_string(id) + ", k_" + name + ", sizeof k_" + name + ", " +
                 std::to_string(clip.frameWidth) + ", " + std::to_string(clip.frameCount) + ", " +
                 std::to_string(clip.frameMs) + "},\n";
    }
    code += "\nconst AnimationResourceData kClips[] = {\n" + table + "};\n\n}  // namespace\n\n";
    code +=
        "const AnimationResourceData* FindAnimation(int id) {\n"
        "    for (const auto& c : kClips)\n"
        "        if (c.id == id) return &c;\n"
        "    return nullptr;\n"
        "}\n\n}  // namespace velt::res\n";
    return WriteFile(dir + "/animations_data.cpp", QByteArray::fromStdString(code));
}

// Paints the icon anew at each size instead of scaling one picture. Size 48 goes to
// DIR/48x48/apps/veltpat.png.
bool WriteAppIcons(const std::string& dir) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string sub = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        // mkpath creates missing parents and also succeeds when the directory exists, so a
        // repeated run works. It has to come before WriteFile.
        if (!QDir().mkpath(QString::fromStdString(sub)) ||
            !WriteFile(sub + "/veltpat.png", Png(velt::resgen::PaintIcon(IDI_VELTPAT, size))))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool appIcons = argc == 3 && std::string(argv[1]) == "--app-icons";
    if (argc != 2 && !appIcons) {
        std::fprintf(stderr, "usage: veltresgen OUTPUT_DIR\n       veltresgen --app-icons DIR\n");
        return 2;
    }
    // The directory is the last argument in both forms of the call.
    std::string dir = argv[argc - 1];
    // Lettering needs the font database, which needs an application; no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor chooses the platform plugin, so the variable above must be set before it.
    // The object has to outlive the painting below.
    QGuiApplication app(argc, argv);
    if (appIcons) return WriteAppIcons(dir) ? 0 : 1;
    if (!WriteBitmaps(dir) || !WriteAnimations(dir)) return 1;
    std::string code =
        "// Made by veltresgen: the program's icons as PNG images.\n"
        "#include \"platform/resource/resource_icons.h\"\n\n"
        "namespace velt::res {\n\nnamespace {\n\n";
    std::string tables;
    // Icons need one level more than bitmaps: a byte array for each size, such as k_icon128_16,
    // then an array kIcon128 listing the sizes, then one row for each icon in kIcons.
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
        // Appended once the inner loop has emitted the byte arrays that this list names, since C++
        // needs them declared first.
        code += images;
        // The count is emitted as a sizeof expression, so the generated table follows kSizes by
        // itself; three sizes give 3.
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
