// Texture: loading DDS files and images, and converting images into DDS files through the driver's
// compressor.
#include "resources/Texture.h"

#include <GL/glew.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "core/RegularFile.h"
#include "core/SafeFile.h"
#include "resources/DdsFile.h"
#include "resources/ResourceKinds.h"

namespace fs = std::filesystem;

namespace {

// Lets a unique_ptr own stb_image's buffer, which has to go back through the library's own free
// function and not through delete. An early return after decoding therefore releases the pixels.
struct StbFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

// Closes the stream on every way out of a function. A unique_ptr skips its deleter for a null
// pointer, so a failed open can be held and tested without fclose receiving null.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Decoded pixels, always 3 or 4 channels: grey images decode as 3 and grey with alpha as 4.
struct Image {
    // Owning and move-only. Callers borrow the raw pointer for the upload, and the buffer is freed
    // when the Image leaves scope, after glTexImage2D has taken its copy.
    std::unique_ptr<unsigned char, StbFree> pixels;
    int width = 0;
    int height = 0;
    int channels = 0;
};

// Maps 1 to 3 and 2 to 4, and passes other counts through, so that uploads deal only with RGB and
// RGBA. ReadImageInfo and DecodeImage both use it, so a count measured beforehand matches the one
// decoded later.
int ChannelsToDecode(int fileChannels) {
    if (fileChannels == 1) return 3;
    if (fileChannels == 2) return 4;
    return fileChannels;
}

// Size and decoded channel count of an image, without decoding it.
bool ReadImageInfo(const fs::path& path, int& width, int& height, int& channels) {
    std::unique_ptr<std::FILE, FileClose> file(OpenRegularFileStream(path));
    if (!file || !stbi_info_from_file(file.get(), &width, &height, &channels)) return false;
    channels = ChannelsToDecode(channels);
    return true;
}

// Fills image and returns true only when pixels were decoded. Width and height may already be set
// when it returns false, so callers must go by the result and not by the size.
bool DecodeImage(const fs::path& path, bool flip, Image& image) {
    stbi_set_flip_vertically_on_load(flip ? 1 : 0);
    std::unique_ptr<std::FILE, FileClose> file(OpenRegularFileStream(path));
    if (!file) return false;
    int fileChannels = 0;
    // The info call puts the stream back where it was, so the load below reads the same open file
    // from its start without a rewind.
    if (!stbi_info_from_file(file.get(), &image.width, &image.height, &fileChannels)) return false;
    const int wanted = ChannelsToDecode(fileChannels);
    if (wanted != 3 && wanted != 4) return false;
    int ignored = 0;
    // The last argument forces the channel count of the buffer. The count handed back in ignored
    // is the file's own, which is why wanted is what gets stored: a grey file reports 1 while its
    // buffer holds 3 channels per pixel.
    image.pixels.reset(stbi_load_from_file(file.get(), &image.width, &image.height, &ignored, wanted));
    image.channels = wanted;
    return image.pixels != nullptr;
}

// Acts on the texture currently bound to target, so bind first. The linear minifying filter uses
// level 0 alone; OpenGL's default filter expects a full mip chain, and a texture given only level
// 0 would count as incomplete.
void SetSampling(GLenum target) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Decoded rows are packed: 3-channel rows need not be a multiple of 4 bytes long.
void UploadPixels(GLenum target, GLint internalFormat, GLenum format, int width, int height, const void* pixels) {
    // OpenGL's default row alignment is 4. An RGB row 5 pixels wide is 15 bytes, which the default
    // would step over as 16, skewing each following row. The setting is context state and stays at
    // 1 afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
}

// One encoding in the forms its users need: the layout of the decoded pixels, the format the
// driver is asked to store, and the code written in the file header. The last two must agree,
// because the driver's blocks go into the file unchanged.
struct Compression {
    GLenum sourceFormat;
    GLint internalFormat;
    std::uint32_t fourCC;
};

// Four channels take DXT5, which keeps full alpha at 16 bytes per 4x4 block; otherwise DXT1 is
// used at 8 bytes. A 256x256 picture has 64 x 64 blocks, so 65536 bytes against 32768.
Compression CompressionFor(int channels) {
    if (channels == 4) return {GL_RGBA, static_cast<GLint>(dds::kFormatDXT5), dds::FourCC("DXT5")};
    return {GL_RGB, static_cast<GLint>(dds::kFormatDXT1), dds::FourCC("DXT1")};
}

// The driver's compressed level 0 of a target; empty when the driver holds no compressed image.
std::string FetchCompressed(GLenum target) {
    GLint compressed = GL_FALSE;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED, &compressed);
    GLint size = 0;
    // Asked only of a compressed level, since OpenGL raises an error when the compressed size of
    // an uncompressed one is queried. Otherwise size stays 0 and the result is empty.
    if (compressed) glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    glGetCompressedTexImage(target, 0, bytes.data());
    return bytes;
}

// Takes the path by value, so the caller's path is untouched: "a/sky.png" gives "a/sky.dds". Only
// the last extension is replaced.
fs::path WithDdsExtension(fs::path path) { return path.replace_extension(".dds"); }

void PrintLine(const std::string& line) { std::cout << line << std::endl; }

}  // namespace

// Reserves a texture name without giving it storage, so a GL context must be current when a
// Texture is made. The same name serves every later load or conversion.
Texture::Texture(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    m_TextureName = texture;
}

Texture::~Texture() {
    if (m_TextureName != 0) {
        const GLuint texture = m_TextureName;
        glDeleteTextures(1, &texture);
    }
}

void Texture::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void Texture::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }

void Texture::Load() {
    // Exact and case-sensitive: ".DDS" goes to the image decoder.
    if (m_FilePath.extension() == ".dds") {
        // DDS rows are uploaded as stored. ConvertToDDS flipped them before compressing, so a
        // cached picture and a freshly decoded one end up the same way up.
        LoadDDS();
    } else {
        Image image;
        // Image files usually start with the top row while OpenGL expects the bottom row first,
        // hence the flip.
        if (DecodeImage(m_FilePath, true, image)) {
            glBindTexture(GL_TEXTURE_2D, m_TextureName);
            SetSampling(GL_TEXTURE_2D);
            const GLenum format = image.channels == 4 ? GL_RGBA : GL_RGB;
            UploadPixels(GL_TEXTURE_2D, static_cast<GLint>(format), format, image.width, image.height,
                         image.pixels.get());
        }
    }
    // LoadDDS reports problems by printing and returns nothing, so this line is reached whatever
    // the outcome of either branch.
    m_LoadState = 2;
}

void Texture::LoadDDS() {
    const std::string path = m_FilePath.string();
    RegularFile file = RegularFile::Open(m_FilePath);
    std::string bytes;
    if (!file.IsOpen() || !file.ReadAll(bytes)) {
        std::printf("ERROR: Failed to load texture - %s could not be opened.", path.c_str());
        // The message has no line feed, so the flush is what brings it out at once.
        std::fflush(stdout);
        return;
    }
    const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t got = std::min<std::size_t>(bytes.size(), dds::kFileHeaderSize);
    dds::Header header;
    // The header is parsed from just past the four magic bytes, and got keeps both checks within
    // the bytes really read.
    if (!dds::HasMagic(head, got) || !dds::ReadHeader(head + 4, got - 4, header)) {
        std::printf("ERROR: Failed to load texture - %s is not a valid DDS file.", path.c_str());
        std::fflush(stdout);
        return;
    }

    // What the file holds decides what is read: nothing is taken beyond it.
    const std::uint64_t dataSize = bytes.size() - got;
    const dds::Layout layout = dds::PlanLevels(header, dataSize);
    if (layout.problem == dds::Problem::BadSize) {
        PrintLine("ERROR: Failed to load texture - " + path + " has a width or height of 0 or past 2147483647.");
        return;
    }
    if (layout.problem == dds::Problem::BadMipCount) {
        PrintLine("ERROR: Failed to load texture - " + path + " has more mip levels than its size allows.");
        return;
    }

    const char* data = bytes.data() + got;
    const std::uint64_t read = std::min<std::uint64_t>(layout.bytes, dataSize);

    const GLenum target = layout.cubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (!layout.levels.empty()) {
        // A texture name takes its kind from the first target it is bound to and cannot change it
        // later, so the target is settled from the file's layout before binding.
        glBindTexture(target, m_TextureName);
        SetSampling(target);
    }
    bool shortRead = false;
    for (const dds::Level& level : layout.levels) {
        // A level must lie wholly inside the readable data. With 1000 bytes readable, a level at
        // offset 800 of size 256 would end at 1056, so the loop stops there; levels already
        // uploaded stay.
        if (level.offset + level.size > read) {
            shortRead = true;
            break;
        }
        const GLenum levelTarget = layout.cubeMap ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + level.face : GL_TEXTURE_2D;
        glCompressedTexImage2D(levelTarget, level.level, layout.format.internalFormat,
                               static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0,
                               static_cast<GLsizei>(level.size), data + level.offset);
    }
    if (layout.problem == dds::Problem::Truncated || shortRead)
        PrintLine("ERROR: Failed to load texture - " + path + " holds less data than its header describes.");
}

void Texture::ConvertToDDS(const std::filesystem::path& source) {
    Image image;
    if (!DecodeImage(source, true, image)) {
        PrintLine("ERROR: Failed to convert texture - " + source.string() + " could not be decoded.");
        return;
    }
    const Compression compression = CompressionFor(image.channels);
    glBindTexture(GL_TEXTURE_2D, m_TextureName);
    SetSampling(GL_TEXTURE_2D);
    UploadPixels(GL_TEXTURE_2D, compression.internalFormat, compression.sourceFormat, image.width, image.height,
                 image.pixels.get());
    // Set once the picture is uploaded, because the failures below concern only the cache file and
    // leave the texture in place.
    m_LoadState = 2;

    const std::string blocks = FetchCompressed(GL_TEXTURE_2D);
    if (blocks.empty()) {
        PrintLine("ERROR: Failed to convert texture - " + source.string() + " was not compressed by the driver.");
        return;
    }
    const auto header = dds::WriteHeader(static_cast<std::uint32_t>(image.width),
                                         static_cast<std::uint32_t>(image.height),
                                         static_cast<std::uint32_t>(blocks.size()), compression.fourCC, false);
    std::string file(reinterpret_cast<const char*>(header.data()), header.size());
    file += blocks;

    // The path moves to the cache only once the cache is on disk: otherwise the next start would
    // find an empty texture instead of the picture.
    const fs::path target = WithDdsExtension(source);
    if (!ReplaceFileSafely(target, file)) {
        PrintLine("ERROR: Failed to convert texture - " + target.string() + " could not be written.");
        return;
    }
    m_FilePath = target;
}

void Texture::ConvertCubeMapToDDS(const std::vector<std::filesystem::path>& faces) {
    // Comes before faces[0] is touched, so an empty list is turned away here. The order of the
    // list matters: OpenGL numbers the faces +X, -X, +Y, -Y, +Z, -Z, and index i goes to the i-th.
    if (faces.size() != static_cast<std::size_t>(dds::kFaceCount)) {
        PrintLine("ERROR: Failed to convert cube map - " + std::to_string(faces.size()) +
                  " faces given instead of 6.");
        return;
    }
    // Every face is measured before anything is uploaded or written: a face larger than the
    // first would not fit the buffer sized for it.
    int width = 0, height = 0, channels = 0;
    if (!ReadImageInfo(faces[0], width, height, channels) || (channels != 3 && channels != 4)) {
        PrintLine("ERROR: Failed to convert cube map - " + faces[0].string() + " could not be decoded.");
        return;
    }
    std::vector<bool> readable(faces.size(), true);
    for (std::size_t i = 1; i < faces.size(); ++i) {
        int w = 0, h = 0, c = 0;
        readable[i] = ReadImageInfo(faces[i], w, h, c);
        // Channels are compared after mapping, so a grey face matches an RGB one. A face that
        // cannot be measured is not compared; it is only marked unreadable.
        if (readable[i] && (w != width || h != height || c != channels)) {
            PrintLine("ERROR: Failed to convert cube map - " + faces[i].string() +
                      " differs from the first face in size or channels.");
            return;
        }
    }

    glBindTexture(GL_TEXTURE_CUBE_MAP, m_TextureName);
    SetSampling(GL_TEXTURE_CUBE_MAP);
    const Compression compression = CompressionFor(channels);
    std::string file;
    std::size_t faceSize = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i);
        // A later face that cannot be read goes up without pixels, at the size of the others.
        Image image;
        // Not flipped, unlike the 2D paths, since OpenGL's cube map faces take their first row as
        // the top.
        const bool decoded = readable[i] && DecodeImage(faces[i], false, image);
        if (i == 0 && !decoded) {
            PrintLine("ERROR: Failed to convert cube map - " + faces[0].string() + " could not be decoded.");
            return;
        }
        UploadPixels(target, compression.internalFormat, compression.sourceFormat, width, height,
                     decoded ? image.pixels.get() : nullptr);
        std::string blocks = FetchCompressed(target);
        if (i == 0) {
            faceSize = blocks.size();
            if (faceSize == 0) {
                PrintLine("ERROR: Failed to convert cube map - " + faces[0].string() +
                          " was not compressed by the driver.");
                return;
            }
            // Written once, ahead of all blocks, with the size of a single face. The file is then
            // this header followed by six runs of faceSize bytes.
            const auto header = dds::WriteHeader(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                                 static_cast<std::uint32_t>(faceSize), compression.fourCC, true);
            file.assign(reinterpret_cast<const char*>(header.data()), header.size());
        }
        blocks.resize(faceSize, '\0');  // every face takes the first face's size in the file
        file += blocks;
    }
    m_LoadState = 2;

    // The path names the cube's cache even when it cannot be written: a face image kept as the
    // path would load as a 2D texture.
    m_FilePath = WithDdsExtension(m_FilePath);
    if (!ReplaceFileSafely(m_FilePath, file))
        PrintLine("ERROR: Failed to convert cube map - " + m_FilePath.string() + " could not be written.");
}

namespace {

// The catalogue makes one of these for each element of its name.
const ResourceKindRegistration<Texture> kTextureKind;

}  // namespace
