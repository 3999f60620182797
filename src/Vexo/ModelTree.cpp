/*
 * Narrows a generic node tree to models: lookups return null when the node found is not a Model.
 */
#include <Vexo/ModelTree.h>
#include <Vexo/Model.h>

ModelTree::ModelTree(Model* root) : Tree(root)
{
    SetNodeClass(ID_MODEL);
}

Base* ModelTree::Clone() const
{
    ModelTree* t = new ModelTree(nullptr);
    CloneNodesInto(*t);
    return t;
}

Model* ModelTree::operator[](unsigned short id) const
{
    return dynamic_cast<Model*>(Tree::operator[](id));
}

Model* ModelTree::GetRoot() const
{
    return dynamic_cast<Model*>(Tree::GetRoot());
}
