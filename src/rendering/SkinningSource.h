// What the geometry and shadow passes skin a mesh with: the bone matrices of the owner's first
// component that provides them (the mesh animator implements this). Empty until it has posed.
#pragma once

#include <vector>

#include "core/Matrix4.h"

class SkinningSource {
public:
    virtual const std::vector<TMatrix4>& GetFinalMatrices() const = 0;

protected:
    SkinningSource() = default;
    ~SkinningSource() = default;
};
