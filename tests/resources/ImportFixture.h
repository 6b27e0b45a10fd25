// Shared helpers for the import tests: a resource manager in a temporary working directory, a
// message-box handler that records every box and answers the questions from a queue, and small
// files of each kind written by the test (images, COLLADA models, a font, an Ogg Vorbis sound).
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "resources/CatalogueFixture.h"
#include "resources/ResourceManager.h"
#include "support/GLTestContext.h"

namespace resource_tests {

// A COLLADA model: one triangle on the node "arm" below "Root" when `geometry`, one animation
// "Wave" moving "arm" from x = 0 to x = 2 over a second when `animation`.
inline std::string ColladaText(bool geometry, bool animation) {
    // The header, the scene and its two nodes are written whatever the flags, so with both false
    // the result is still a complete document holding the nodes "Root" and "arm" but no mesh and
    // no animation.
    std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
)";
    // The channel target "arm/location.X" resolves to the translate element with sid "location" on
    // the node with id "arm". That element is written without condition further down, so an
    // animation has something to move even when there is no geometry.
    if (animation) {
        text += R"(  <library_animations>
    <animation id="Wave" name="Wave">
      <source id="t"><float_array id="t-a" count="2">0 1</float_array>
        <technique_common><accessor source="#t-a" count="2" stride="1"><param name="TIME" type="float"/></accessor></technique_common></source>
      <source id="v"><float_array id="v-a" count="2">0 2</float_array>
        <technique_common><accessor source="#v-a" count="2" stride="1"><param name="X" type="float"/></accessor></technique_common></source>
      <source id="i"><Name_array id="i-a" count="2">LINEAR LINEAR</Name_array>
        <technique_common><accessor source="#i-a" count="2" stride="1"><param name="INTERPOLATION" type="name"/></accessor></technique_common></source>
      <sampler id="s"><input semantic="INPUT" source="#t"/><input semantic="OUTPUT" source="#v"/><input semantic="INTERPOLATION" source="#i"/></sampler>
      <channel source="#s" target="arm/location.X"/>
    </animation>
  </library_animations>
)";
    }
    // The accessor reads three vertices of stride 3, which uses up exactly the nine floats;
    // changing the vertex count means changing all three numbers and the index list together.
    if (geometry) {
        text += R"(  <library_geometries>
    <geometry id="tri" name="tri"><mesh>
      <source id="p"><float_array id="p-a" count="9">0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor source="#p-a" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
      <vertices id="vx"><input semantic="POSITION" source="#p"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#vx" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
)";
    }
    text += R"(  <library_visual_scenes>
    <visual_scene id="Scene" name="Scene">
      <node id="root" name="Root">
        <node id="arm" name="arm"><translate sid="location">0 0 0</translate>)";
    // The instance is written only along with the geometry library, since otherwise its url would
    // point to an id that the document does not define.
    if (geometry) text += R"(<instance_geometry url="#tri"/>)";
    text += R"(</node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";
    return text;
}

// The manager, the message-box handler and the working directory are set up and taken down in
// opposite orders. The handler captures this fixture, so it must not stay installed after the test
// has ended.
class ImportTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // The handler goes in before the manager is built, so that a box shown during construction
        // is recorded instead of reaching the handler that was there before.
        m_Previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
            m_Boxes.push_back(request);
            // Plain notices are confirmed at once and use up no answer; only yes/no questions take
            // one from the queue.
            if (request.buttons != platform::MessageBoxButtons::YesNo) return platform::MessageBoxResult::Ok;
            // A question the test did not plan for is a failure, but it still gets an answer,
            // because calling front on an empty deque is undefined and the importer is waiting for
            // a result.
            if (m_Answers.empty()) {
                ADD_FAILURE() << "unexpected question: " << request.text;
                return platform::MessageBoxResult::No;
            }
            const platform::MessageBoxResult answer = m_Answers.front();
            m_Answers.pop_front();
            return answer;
        });
        m_Manager = std::make_unique<ResourceManager>();
    }
    void TearDown() override {
        // The manager is destroyed while the recording handler is still in place and before the
        // base class takes down its own state.
        m_Manager.reset();
        platform::SetMessageBoxHandler(std::move(m_Previous));
        // An answer left over means that fewer questions were asked than the test expected, which
        // would otherwise pass unnoticed.
        EXPECT_TRUE(m_Answers.empty()) << m_Answers.size() << " answers were not asked for";
        CatalogueTest::TearDown();
    }

    ResourceManager& Manager() { return *m_Manager; }

    // A new manager over an empty catalogue and empty resource folders.
    void Restart() {
        // The old manager is gone before its catalogue and folders are deleted, and the new one is
        // built only once the folders exist again. Recorded boxes and queued answers are kept.
        m_Manager.reset();
        std::filesystem::remove(ResourceFilePath);
        for (const std::filesystem::path* folder : {&AudioFolderPath, &TextureFolderPath, &ModelFolderPath, &FontFolderPath}) {
            std::filesystem::remove_all(*folder);
            std::filesystem::create_directory(*folder);
        }
        m_Manager = std::make_unique<ResourceManager>();
    }

    // One drop on the test window; returns the boxes it showed (and forgets them).
    std::vector<platform::MessageBoxRequest> Drop(const std::vector<std::filesystem::path>& paths) {
        // Clearing here drops boxes from construction or from earlier drops, and also gives the
        // vector a known empty state after the move at the end of the previous call.
        m_Boxes.clear();
        Manager().ImportDroppedFiles(paths, testing_support::TestWindow());
        return std::move(m_Boxes);
    }
    void Answer(std::initializer_list<platform::MessageBoxResult> answers) {
        // Answers are added at the back and taken from the front, so repeated calls queue up in
        // the order in which the questions will come.
        m_Answers.insert(m_Answers.end(), answers);
    }

    // The names of the catalogued resources of kind T.
    template <typename T>
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& [name, slot] : m_Manager->GetNameMap()) {
            // The cast does the filtering: a resource of another kind gives null, and so does a
            // null slot, and neither name is listed.
            if (dynamic_cast<T*>(m_Manager->GetResourceInSlot(slot))) names.insert(name);
        }
        return names;
    }
    template <typename T>
    T* Find(const std::string& name) const {
        const auto it = m_Manager->GetNameMap().find(name);
        // Null means either that the name is not catalogued or that it belongs to a resource of
        // another kind; a test that must tell these apart has to look at the name map.
        return it == m_Manager->GetNameMap().end() ? nullptr : dynamic_cast<T*>(m_Manager->GetResourceInSlot(it->second));
    }

    // A solid 4 x 4 RGBA image (PNG, or JPEG for a ".jpg" path), written relative to the
    // working directory; returns its path.
    std::filesystem::path Image(const std::string& path, std::array<unsigned char, 4> rgba = {200, 10, 10, 255}) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<unsigned char> pixels;
        // Sixteen pixels of four bytes make 64 bytes, in rows of 16 bytes, which is the stride
        // handed to the PNG writer.
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        // The comparison is exact, so ".JPG" or any other extension gets PNG data under that name.
        const bool jpeg = std::filesystem::path(path).extension() == ".jpg";
        const int ok = jpeg ? stbi_write_jpg(path.c_str(), 4, 4, 4, pixels.data(), 90)
                            : stbi_write_png(path.c_str(), 4, 4, 4, pixels.data(), 16);
        EXPECT_NE(ok, 0) << path;
        return path;
    }
    std::filesystem::path Write(const std::string& path, const std::string& contents) const {
        m_Dir.WriteFile(path, contents);
        return path;
    }
    std::filesystem::path Model(const std::string& path, bool geometry, bool animation) const {
        return Write(path, ColladaText(geometry, animation));
    }
    std::filesystem::path FontFile(const std::string& path) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // This needs the DejaVu font installed on the machine. The copy throws when the source is
        // missing or when the target already exists, so each path can be written once only.
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", path);
        return path;
    }
    // A tenth of a second of a 441 Hz tone as Ogg Vorbis.
    std::filesystem::path Sound(const std::string& path) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // An ASSERT macro returns void and cannot be used in a function that returns a path, hence
        // the expectation followed by a separate null check.
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file) {
            std::vector<float> samples(4410);
            // A step of 0.0628 radians at 44100 samples a second gives 0.0628 * 44100 / 6.2832, or
            // about 441 turns a second.
            for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.0628f * static_cast<float>(i));
            sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
            // Closing finishes the file, so it is complete before its path is handed to an import.
            sf_close(file);
        }
        return path;
    }

    std::unique_ptr<ResourceManager> m_Manager;
    std::vector<platform::MessageBoxRequest> m_Boxes;
    std::deque<platform::MessageBoxResult> m_Answers;
    platform::MessageBoxHandler m_Previous;
};

// The refusal box's text for these dropped paths.
inline std::string RefusalText(const std::vector<std::string>& refused) {
    // The tests compare whole texts, so the blank before each line break and the order of the
    // paths both matter.
    std::string text = "The following files failed to be added : \n";
    for (const std::string& path : refused) text += path + " \n";
    return text + "Legal file types : \n"
                  "Audio: .OGG .ogg \n"
                  "Texture: .BMP .DDS .JPG .PNG .TGA .bmp .dds .jpg .png .tga \n"
                  "Model: .DAE .FBX .dae .fbx \n";
}

inline std::string SuccessText(const std::vector<std::string>& stems) {
    std::string text = "The following files have been added : \n";
    for (const std::string& stem : stems) text += stem + " \n";
    return text;
}

inline std::string QuestionText(const std::string& fileName) {
    return "RESOURCE MANAGER : File already exist \nOverwrite (" + fileName + ") ?";
}

}  // namespace resource_tests
