// Fixtures shared by the animation tests: assimp scenes built in code and a tiny COLLADA model
// that assimp imports from text.
#pragma once

#include <assimp/scene.h>

#include <string>
#include <vector>

namespace animation_tests {

struct TrackShape {
    std::string node;
    int positionKeys = 1;
    int scaleKeys = 1;
    int rotationKeys = 1;
};

struct AnimationShape {
    std::string name;
    double ticksPerSecond = 0.0;
    double duration = 0.0;
    std::vector<TrackShape> tracks;
    int meshChannels = 0;
};

// Key k of a track holds values derived from the track's position in the scene, so that every
// key of the scene differs: time k, position (base + k, 2, 3), scale (1, base, k), rotation
// stored by assimp as (w, x, y, z) = (0.5, 0.1 * base, k, 0.25).
inline aiNodeAnim* MakeTrack(const TrackShape& shape, float base) {
    auto* track = new aiNodeAnim();
    track->mNodeName = aiString(shape.node);
    track->mNumPositionKeys = static_cast<unsigned>(shape.positionKeys);
    track->mPositionKeys = shape.positionKeys ? new aiVectorKey[shape.positionKeys] : nullptr;
    for (int k = 0; k < shape.positionKeys; ++k) track->mPositionKeys[k] = aiVectorKey(k, aiVector3D(base + k, 2, 3));
    track->mNumScalingKeys = static_cast<unsigned>(shape.scaleKeys);
    track->mScalingKeys = shape.scaleKeys ? new aiVectorKey[shape.scaleKeys] : nullptr;
    for (int k = 0; k < shape.scaleKeys; ++k) track->mScalingKeys[k] = aiVectorKey(k + 0.5, aiVector3D(1, base, k));
    track->mNumRotationKeys = static_cast<unsigned>(shape.rotationKeys);
    track->mRotationKeys = shape.rotationKeys ? new aiQuatKey[shape.rotationKeys] : nullptr;
    for (int k = 0; k < shape.rotationKeys; ++k) {
        track->mRotationKeys[k] = aiQuatKey(k + 0.25, aiQuaternion(0.5f, 0.1f * base, float(k), 0.25f));
    }
    return track;
}

// Owned by the caller (delete frees everything).
inline aiScene* MakeScene(const std::vector<AnimationShape>& shapes) {
    auto* scene = new aiScene();
    scene->mNumAnimations = static_cast<unsigned>(shapes.size());
    scene->mAnimations = shapes.empty() ? nullptr : new aiAnimation*[shapes.size()];
    float base = 1.0f;
    for (std::size_t a = 0; a < shapes.size(); ++a) {
        auto* animation = new aiAnimation();
        animation->mName = aiString(shapes[a].name);
        animation->mTicksPerSecond = shapes[a].ticksPerSecond;
        animation->mDuration = shapes[a].duration;
        animation->mNumChannels = static_cast<unsigned>(shapes[a].tracks.size());
        animation->mChannels = shapes[a].tracks.empty() ? nullptr : new aiNodeAnim*[shapes[a].tracks.size()];
        for (std::size_t c = 0; c < shapes[a].tracks.size(); ++c) animation->mChannels[c] = MakeTrack(shapes[a].tracks[c], base++);
        if (shapes[a].meshChannels > 0) {
            animation->mNumMeshChannels = static_cast<unsigned>(shapes[a].meshChannels);
            animation->mMeshChannels = new aiMeshAnim*[shapes[a].meshChannels];
            for (int m = 0; m < shapes[a].meshChannels; ++m) {
                animation->mMeshChannels[m] = new aiMeshAnim();
                animation->mMeshChannels[m]->mName = aiString("MeshTrack");
            }
        }
        scene->mAnimations[a] = animation;
    }
    return scene;
}

// A COLLADA model of one triangle on a node "arm" below "Root", with one animation of that name
// moving the arm from x = 0 to x = 2 over one second.
inline std::string ColladaModel(const std::string& animationName) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_animations>
    <animation id=")" + animationName + R"(" name=")" + animationName + R"(">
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
  <library_geometries>
    <geometry id="tri" name="tri"><mesh>
      <source id="p"><float_array id="p-a" count="9">0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor source="#p-a" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
      <vertices id="vx"><input semantic="POSITION" source="#p"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#vx" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="Scene" name="Scene">
      <node id="root" name="Root">
        <node id="arm" name="arm"><translate sid="location">0 0 0</translate><instance_geometry url="#tri"/></node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";
}

}  // namespace animation_tests
