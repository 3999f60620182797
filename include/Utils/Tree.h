#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Saveable.h>

#include <vector>

// One node of a Tree: its object and its links, all node ids.
struct UTILS_API TreeNode {
    Saveable* object = nullptr; // owned by the tree
    unsigned short parent = 255;
    unsigned short child = 255;   // first child
    unsigned short sibling = 255; // next sibling
};

// A hierarchy of Saveable objects under a root, kept as a flat table of nodes
// linked by index. Node ids are table indices; 254 stands for the root (a node
// whose parent is 254 hangs directly under it) and 255 for none, so a tree
// holds at most 254 nodes.
//
// The root is borrowed: the tree never deletes or writes it. The node objects
// are owned.
//
// Chunks: 1 holds the node count and, per node, child, parent and sibling
// (16-bit each); one chunk 2 per node with an object holds the node id and the
// object's record. A tree read from a stream is checked before it is used: at
// most 254 nodes, every link in range, no cycles, every object of the class the
// tree requires (see SetNodeClass), at most one object per node.
class UTILS_API Tree : public Saveable {
public:
    static constexpr unsigned short kRootID = 254;
    static constexpr unsigned short kNoneID = 255;
    static constexpr int kMaxNodes = 254;

    explicit Tree(Saveable* root = nullptr);
    ~Tree() override;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    void FreeAll() override;
    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    // A new tree without a root whose nodes hold clones of this tree's objects
    // (null where an object cannot be cloned).
    Base* Clone() const override;
    bool ReadChunk(Stream* stream, unsigned char id) override;
    bool WriteChunks(Stream* stream) const override;
    int FileSize() const override;

    // Deletes every node object (highest id first) and empties the table.
    void FreeThis() override;
    // Empties the table without deleting the objects (the caller took them).
    void FreeThisKeepObjects();

    void SetRoot(Saveable* root) { this->root = root; }
    Saveable* GetRoot() const { return root; }

    // Adds a node holding `object` (which the tree then owns) and returns its
    // id, or 255 (object not taken) when the parent id is 255, is not the root
    // and not below the node count, or the tree is full. Under the root the
    // node goes to the end of the root's children; under a node, to the front
    // of that node's children.
    unsigned short AddNode(Saveable* object, unsigned short parentId);
    unsigned short AddNode(Saveable* object, const Saveable* parent);
    // Keeps AddNode(object, 0) meaning node 0 rather than a null parent.
    unsigned short AddNode(Saveable* object, int parentId)
    {
        return AddNode(object,
                       static_cast<unsigned short>(parentId < 0 || parentId > 0xFFFF ? 255 : parentId));
    }

    // 254 for the root; otherwise the highest id of a node holding the object;
    // 255 when none does.
    unsigned short GetID(const Saveable* object) const;

    // Node accessors; `id` must be below NumSubNodes().
    Saveable* operator[](unsigned short id) const { return nodes[id].object; }
    unsigned short GetParent(unsigned short id) const { return nodes[id].parent; }
    unsigned short GetChild(unsigned short id) const { return nodes[id].child; }
    unsigned short GetSibling(unsigned short id) const { return nodes[id].sibling; }
    unsigned short NumSubNodes() const { return static_cast<unsigned short>(nodes.size()); }

    // Same node count and the same links in every node; objects not compared.
    bool EqualStructure(const Tree* other) const;

protected:
    // Node objects read from a stream must pass IsA(nodeClass); 0 accepts any
    // Saveable. Typed trees (of transforms, animations, models) set it in
    // their constructor so that their casts of node objects are safe.
    void SetNodeClass(ClassID id) { nodeClass = id; }
    ClassID GetNodeClass() const { return nodeClass; }

    // Checks the links of the table read from a stream: ranges and cycles.
    bool LinksAreSound() const;
    // Gives `target` (empty, no root) this tree's node class and a copy of the
    // node table with cloned objects; for Clone() of typed trees.
    void CloneNodesInto(Tree& target) const;

    Saveable* root;
    std::vector<TreeNode> nodes;

private:
    ClassID nodeClass = 0;
};
