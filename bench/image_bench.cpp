// The banner's pictures: the decode of the largest colour JPEG the image
// classes take (2048 x 2048, 4 Mpx) with the two-pass 128-colour
// quantization beside `djpeg -colors 128` of the same file, with the peak
// memory of each; the refusal of a small JPEG that declares 8000 x 8000,
// with its peak; and one paint of a 484 x 67 ad with a sampled background
// on a real window, beside a plain copy of the same area. Prints a summary
// with the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_probe.h"
#include "tests/image/declared_jpeg.h"
#include "banner/ad_painting.h"
#include "image/image.h"
#include "platform/core/root.h"
#include "platform/user/application.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/paint_dc.h"
#include "platform/user/window_styles.h"
#include "platform/user/wnd.h"

// Measures picture decoding, ad painting and their references, and prints one summary when all
// runs are over. The benchmarks share a fixture built on first use, which holds a temporary root
// with generated JPEGs, a window and a paint state, and they add their times to file-level totals.
// The main function then takes the memory peaks in separate runs outside the timed loops, deletes
// the fixture and prints. The peak runs need the fixture's files, so they come before the
// deletion.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhotoWidth = 2048;
constexpr int kPhotoHeight = 2048;
constexpr unsigned kDeclaredSide = 8000;

// Seconds summed over runs. The large starting value lets the first run set the best; with no runs
// it stays, which is why the summary checks the run count before dividing.
struct Timing {
    double best = 1e30;
    double total = 0;
    long runs = 0;
    void Add(double s) {
        best = std::min(best, s);
        total += s;
        ++runs;
    }
};
// These outlive the benchmark functions because main prints them at the end. The library may call
// a function with a minimum time more than once while it settles the iteration count, and the
// totals then cover those calls too.
Timing g_decode, g_djpeg, g_paint, g_copy;
long g_decodePeakKiB = 0, g_djpegPeakKiB = 0, g_declaredPeakKiB = 0;
double g_declaredSeconds = 0;
std::size_t g_declaredBytes = 0;
int g_colours = 0;

using velt::bench::StatusKiB;

// A photograph-like picture: smooth colour fields, edges and noise.
void WritePhoto(const std::string& host, int width = kPhotoWidth, int height = kPhotoHeight) {
    // Writes the picture one row at a time, so only a single row is held here. The noise starts
    // from a fixed seed, so each run encodes the same pixels.
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) std::abort();
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before the compressor is created, since creation itself
    // can report an error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are derived from the input colour space, so that is set first; the quality then
    // adjusts the tables the defaults installed.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    unsigned noise = 12345;
    // The library advances next_scanline with each row written, which is what ends this loop.
    while (c.next_scanline < c.image_height) {
        int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Four bits of the generator give 0 to 15, shifted to -8 to 7. Red therefore stays
            // within 20 to 235.
            int n = static_cast<int>((noise >> 16) & 15) - 8;
            double u = x / 400.0, v = y / 300.0;
            int r = static_cast<int>(128 + 100 * std::sin(u) * std::cos(v)) + n;
            int g = static_cast<int>(128 + 90 * std::sin(u * 0.7 + v)) + n;
            // A checkerboard of 250-pixel squares supplies the hard edges: at x = 300, y = 0 the
            // sum is 1, odd, so blue is about 200; at x = 300, y = 300 it is 2, so about 60.
            int b = ((x / 250 + y / 250) % 2 ? 200 : 60) + n;
            row[3 * x] = static_cast<JSAMPLE>(std::clamp(r, 0, 255));
            row[3 * x + 1] = static_cast<JSAMPLE>(std::clamp(g, 0, 255));
            row[3 * x + 2] = static_cast<JSAMPLE>(std::clamp(b, 0, 255));
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    // Finishing writes out the buffered end of the JPEG, so it must come before the file is
    // closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// Owns the temporary root and what the paint benchmarks keep between calls: the window and the
// state with its loaded picture.
struct Fixture {
    std::string root;
    std::string photoHost;
    CWnd window;
    AdPaintState state;

    Fixture() {
        // An array and not a literal, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/veltpat-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("VELTPAT_ROOT", root.c_str(), 1);
        velt::ResetPersonality();
        velt::EnsureRoot();
        photoHost = root + "/drive_c/photo.jpg";
        WritePhoto(photoHost);
        // A 64 x 64 JPEG whose frame header claims 8000 x 8000.
        const std::string small = root + "/drive_c/small.jpg";
        WritePhoto(small, 64, 64);
        std::ifstream in(small, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        bytes = velt::test::JpegDeclaring(bytes, kDeclaredSide, kDeclaredSide);
        g_declaredBytes = bytes.size();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it.
        std::ofstream(root + "/drive_c/declared.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        velt::ui::EnsureApplication();
    }
    ~Fixture() {
        state.loadedImage.reset();
        window.DestroyWindow();
        std::string command = "rm -rf '" + root + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", root.c_str());
    }
};
// Stays null when no benchmark runs, for instance when a filter matches none. Main uses that to
// skip the peak runs, and deletes it explicitly so that the destructor removes the root.
Fixture* g_fixture = nullptr;
Fixture& F() {
    if (!g_fixture) g_fixture = new Fixture;
    return *g_fixture;
}

// djpeg as a child process; with peakKiB its peak size, sampled while it runs.
bool RunDjpeg(const std::string& file, long* peakKiB) {
    // Named strings give the writable character pointers the spawn call's argument array asks for,
    // and they live until the child has been reaped.
    std::string arg0 = "djpeg", colours = "-colors", n = "128", out = "-outfile", dev = "/dev/null";
    char* argv[] = {arg0.data(), colours.data(), n.data(), out.data(), dev.data(), const_cast<char*>(file.c_str()),
                    nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    for (;;) {
        // Sampled before the wait, since the process's /proc entry is gone once it is reaped. The
        // field is itself a high-water mark, and the maximum keeps an earlier figure when a late
        // read yields 0.
        if (peakKiB) *peakKiB = std::max(*peakKiB, StatusKiB(pid, "VmHWM:"));
        // Without a peak to sample, the wait blocks, so the timed runs carry no polling delay;
        // otherwise the loop looks again after about a millisecond.
        pid_t done = waitpid(pid, &status, peakKiB ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0) return false;
        poll(nullptr, 0, 1);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DecodePhoto(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        auto start = Clock::now();
        CImage image("C:\\photo.jpg");
        // The clock is read right after the constructor, so this figure leaves out the checks and
        // the image's destruction.
        g_decode.Add(std::chrono::duration<double>(Clock::now() - start).count());
        if (image.GetWidth() != kPhotoWidth || !image.GetPalette()) {
            state.SkipWithError("decode failed");
            break;
        }
        g_colours = image.GetPalette()->GetEntryCount();
    }
    (void)f;
}
BENCHMARK(BM_DecodePhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The time spans the whole child process, from its start to its reaping, not the decoding alone.
void BM_DjpegPhoto(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        auto start = Clock::now();
        bool ok = RunDjpeg(f.photoHost, nullptr);
        g_djpeg.Add(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("djpeg failed");
            break;
        }
    }
}
BENCHMARK(BM_DjpegPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The ad: a 430 x 50 picture in a 484 x 67 area inside a sunken frame of
// width 2, its background sampled from the lower right 4 x 4 block.
struct PaintSite : CAdPaintSite {
    AdFrame* frame = nullptr;
    void DrawFrame(CDC* dc, const RECT* rect) override { DrawAdFrame(dc, rect, *frame, nullptr); }
    void RecordImageUse(const std::string&) override {}
};

void PreparePaint(Fixture& f) {
    // Both window benchmarks call this and either may run first or repeatedly; an existing window
    // means the work is done.
    if (f.window.GetSafeHwnd()) return;
    // The 484 x 67 area plus the frame's 2 pixels on each side gives 488 x 71.
    f.window.Create(nullptr, nullptr, 0, RECT{0, 0, 488, 71}, nullptr, 0);
    f.window.ShowWindow(SW_SHOW);
    CImage ad;
    ad.Create(430, 50, 8, -1);
    std::vector<BYTE> triples;
    // The byte casts wrap: for i = 60 the blue value 300 becomes 44.
    for (int i = 0; i < 128; ++i) triples.insert(triples.end(), {BYTE(i * 2), BYTE(255 - i), BYTE(i * 5)});
    ad.SetPaletteFromTriples(128, triples.data());
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 430; ++x) ad.SetPixelIndex(x, y, (x / 3 + y) % 128);
    ad.GetBody()->Save("C:\\ad.bmp");
    SetAdFrame(f.state.frame, AD_FRAME_SUNKEN, 2, CLR_NONE, nullptr);
    f.state.currentImagePath = "C:\\ad.bmp";
}

void BM_PaintAd(benchmark::State& state) {
    Fixture& f = F();
    PreparePaint(f);
    PaintSite site;
    site.frame = &f.state.frame;
    AdBackground background{CLR_NONE, AD_SAMPLE_LOWER_RIGHT, AD_SAMPLE_LOWER_RIGHT, 4};
    RECT client{0, 0, 488, 71};
    {
        // The first paint loads the picture; what is measured is a paint.
        CClientDC dc(&f.window);
        PaintAd(&dc, client, f.state, background, site);
    }
    // An error set before the loop makes the library skip its iterations.
    if (!f.state.loadedImage) state.SkipWithError("no picture");
    for (auto _ : state) {
        auto start = Clock::now();
        // Obtaining the device context is timed here and in the plain copy alike, so the ratio
        // compares equal setups.
        CClientDC dc(&f.window);
        PaintAd(&dc, client, f.state, background, site);
        g_paint.Add(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_PaintAd)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// The reference: the same 484 x 67 pixels copied to the window from a bitmap.
void BM_CopyArea(benchmark::State& state) {
    Fixture& f = F();
    PreparePaint(f);
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&memory, 484, 67);
    CBitmap* old = memory.SelectObject(&picture);
    for (auto _ : state) {
        auto start = Clock::now();
        CClientDC dc(&f.window);
        dc.BitBlt(2, 2, 484, 67, &memory, 0, 0, SRCCOPY);
        g_copy.Add(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // The bitmap is declared after the memory context and so destroyed first; it must be
    // deselected by then.
    memory.SelectObject(old);
}
BENCHMARK(BM_CopyArea)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// The decode's own peak: the high-water mark is reset first.
long DecodePeakKiB(const char* path, int width, double* seconds = nullptr) {
    // Writing 5 resets the process's peak resident size to its current size. The temporary stream
    // closes at once, so the reset takes effect before the baseline is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    long before = StatusKiB(0, "VmRSS:");
    {
        auto start = Clock::now();
        CImage image(path);
        if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // A width other than the expected one gives -1 in place of a peak. For the refused file
        // the expected width is 0, so there a picture counts as the failure.
        if (image.GetWidth() != width) return -1;
    }
    // The image is already destroyed here, but the high-water mark still holds the decode's peak.
    return StatusKiB(0, "VmHWM:") - before;
}

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform the caller has already chosen. It is set before any benchmark
    // can build the fixture and with it the application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_fixture) {
        g_decodePeakKiB = DecodePeakKiB("C:\\photo.jpg", kPhotoWidth);
        // Refused from its header: no picture.
        g_declaredPeakKiB = DecodePeakKiB("C:\\declared.jpg", 0, &g_declaredSeconds);
        if (!RunDjpeg(g_fixture->photoHost, &g_djpegPeakKiB)) g_djpegPeakKiB = -1;
    }
    delete g_fixture;
    // One byte per pixel: 2048 x 2048 / 1024 = 4096 KiB.
    const double dibKiB = kPhotoWidth * kPhotoHeight / 1024.0;
    // Times are kept in seconds and scaled here to milliseconds or microseconds. Each mean and
    // ratio falls back to 0 when its divisor has no runs or no positive peak.
    std::printf(
        "summary: decode %dx%d JPEG to %d colours %.1f ms best, %.1f ms mean (%ld runs); djpeg -colors 128 %.1f ms "
        "best, %.1f ms mean (%ld runs); decode/djpeg %.3fx best, %.3fx mean; decode peak %ld KiB above the process "
        "(DIB %.0f KiB), djpeg peak %ld KiB; paint of a 484x67 ad with a sampled background %.1f us mean, %.1f us "
        "best (%ld paints); plain copy of the area %.1f us mean; paint/copy %.2fx; a %zu-byte JPEG declaring "
        "%ux%u refused in %.1f us, peak %ld KiB above the process (%.3fx the %dx%d decode's)\n",
        kPhotoWidth, kPhotoHeight, g_colours, g_decode.best * 1e3, g_decode.runs ? g_decode.total / g_decode.runs * 1e3 : 0,
        g_decode.runs, g_djpeg.best * 1e3, g_djpeg.runs ? g_djpeg.total / g_djpeg.runs * 1e3 : 0, g_djpeg.runs,
        g_djpeg.runs ? g_decode.best / g_djpeg.best : 0,
        g_djpeg.runs && g_decode.runs ? (g_decode.total / g_decode.runs) / (g_djpeg.total / g_djpeg.runs) : 0,
        g_decodePeakKiB, dibKiB, g_djpegPeakKiB, g_paint.runs ? g_paint.total / g_paint.runs * 1e6 : 0,
        g_paint.best * 1e6, g_paint.runs, g_copy.runs ? g_copy.total / g_copy.runs * 1e6 : 0,
        g_copy.runs && g_paint.runs ? (g_paint.total / g_paint.runs) / (g_copy.total / g_copy.runs) : 0,
        g_declaredBytes, kDeclaredSide, kDeclaredSide, g_declaredSeconds * 1e6, g_declaredPeakKiB,
        g_decodePeakKiB > 0 ? static_cast<double>(g_declaredPeakKiB) / g_decodePeakKiB : 0, kPhotoWidth,
        kPhotoHeight);
    return 0;
}
