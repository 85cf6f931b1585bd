#include "media/JpegDecoder.h"

#include "media/PictureBudget.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace media {
namespace {

constexpr long JpegWorkingMemory = 512L << 20;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (level -1) are let through except the two that say the picture's data ended
// early (the data itself, or a scan's data before its next marker), after which libjpeg
// would paint every remaining row grey, however many rows the header claims. Trace
// messages (level >= 0) are dropped. Nothing is written to stderr.
void emitMessage(j_common_ptr cinfo, int level)
{
    if (level == -1 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        errorExit(cinfo);
    if (level == -1)
        ++cinfo->err->num_warnings;
}

void outputMessage(j_common_ptr) {}

// Everything the jumping part touches lives here, outside its stack frame, so nothing it
// changes is lost to the jump.
struct Job {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    QImage image;
    std::vector<JSAMPLE> cmykRow;
};

bool run(Job* job, const std::uint8_t* data, std::size_t size)
{
    if (setjmp(job->err.jump))
        return false;
    jpeg_mem_src(&job->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&job->cinfo, TRUE);
    jpeg_decompress_struct& cinfo = job->cinfo;
    // The size in the frame header is a claim: Huffman-coded data spends at least one bit
    // on every 8 x 8 block, so a byte holds at most 512 pixels. A larger claim is refused
    // before the picture's memory is asked for.
    const std::uint64_t pixels = std::uint64_t(cinfo.image_width) * cinfo.image_height;
    if (!cinfo.arith_code && pixels > std::uint64_t(size) * 512) {
        std::snprintf(job->err.message, sizeof job->err.message,
                      "JPEG picture of %u x %u pixels cannot be held in %zu bytes", cinfo.image_width,
                      cinfo.image_height, size);
        return false;
    }
    // Every frame type libjpeg decodes (baseline, extended, progressive, arithmetic-coded)
    // has given its size by now; the others it has refused. Nothing is decoded yet.
    if (pixels > PictureBudgetPixels) {
        std::snprintf(job->err.message, sizeof job->err.message,
                      "JPEG picture of %u x %u pixels is larger than the %d x %d pixels a picture may have",
                      cinfo.image_width, cinfo.image_height, PictureBudgetSide, PictureBudgetSide);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
#else
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
#endif
    jpeg_start_decompress(&cinfo);
    job->image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (job->image.isNull()) {
        std::snprintf(job->err.message, sizeof job->err.message, "no memory for a JPEG picture of %u x %u pixels",
                      cinfo.output_width, cinfo.output_height);
        return false;
    }
    if (cmyk)
        job->cmykRow.resize(std::size_t(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        auto* line = reinterpret_cast<QRgb*>(job->image.scanLine(int(cinfo.output_scanline)));
        JSAMPROW row = cmyk ? job->cmykRow.data() : reinterpret_cast<JSAMPROW>(line);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            continue;
        if (cmyk) {
            // Adobe writes CMYK inverted; the others as stored.
            const bool inverted = cinfo.saw_Adobe_marker;
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                const JSAMPLE* p = row + 4 * x;
                int c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                line[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

bool decodeJpeg(const std::uint8_t* data, std::size_t size, QImage& picture, QString* error)
{
    if (!data || size == 0) {
        if (error)
            *error = QStringLiteral("Empty input file");
        return false;
    }
    Job job;
    job.cinfo.err = jpeg_std_error(&job.err.pub);
    job.err.pub.error_exit = errorExit;
    job.err.pub.emit_message = emitMessage;
    job.err.pub.output_message = outputMessage;
    jpeg_create_decompress(&job.cinfo);
    // libjpeg's working memory (a progressive picture keeps all its coefficients) is bounded:
    // a frame header claiming 65500 x 65500 pixels would otherwise take tens of gigabytes.
    // Beyond the bound libjpeg fails with its own message, as it has no backing store.
    job.cinfo.mem->max_memory_to_use = JpegWorkingMemory;
    const bool ok = run(&job, data, size);
    jpeg_destroy_decompress(&job.cinfo);
    if (!ok) {
        if (error)
            *error = QString::fromLocal8Bit(job.err.message);
        return false;
    }
    picture = std::move(job.image);
    return true;
}

} // namespace media
