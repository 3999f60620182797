#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Tree.h>

class Model;
class Stream;

// A tree of sub-models whose root is the model that owns the tree (borrowed).
// The node models are owned. A tree read from a stream holds only models.
class VEXO_API ModelTree : public Tree {
public:
    explicit ModelTree(Model* root = nullptr);

    Base* Clone() const override;

    Model* operator[](unsigned short id) const;
    Model* GetRoot() const;
};
