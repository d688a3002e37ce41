#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace display {

// Scenes and frame labels of DefineSceneAndFrameLabelData; frames count from 0.
struct SceneAndLabelData {
    struct Scene {
        int32_t frameOffset = 0;
        std::string name;
        int32_t frameCount = 0;
    };
    struct Label {
        int32_t frame = 0;
        std::string name;
    };
    std::vector<Scene> scenes;
    std::vector<Label> labels;
};

} // namespace display
