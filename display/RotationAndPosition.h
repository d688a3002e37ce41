#pragma once

namespace display {

// The rotations and position of a 3-D transform as the geometry natives last read or wrote them:
// angles in degrees, the position in twips. Unset until filled; a change of the matrix from
// elsewhere unsets it.
struct RotationAndPosition {
    static constexpr double kDegreesPerRadian = 57.29577951308232;

    double rotation[3] = {0, 0, 0};
    double position[3] = {0, 0, 0};
    bool set = false;

    void fill(const float radians[3], const float translation[3])
    {
        for (int i = 0; i < 3; ++i) {
            rotation[i] = radians[i] * kDegreesPerRadian;
            position[i] = translation[i];
        }
        set = true;
    }
};

} // namespace display
