/*
 * Keeps a tree of objects in one flat vector, where a node's position is its id and parent, child
 * and sibling links are ids rather than pointers. AddNode links new nodes in, and the tree then
 * owns their objects, while the root object stays outside the vector and is not deleted here.
 * Saving writes the link table first and then one chunk per object; loading needs that same order.
 * Links read from a stream pass LinksAreSound before they are kept, so that later walks along them
 * end.
 */
#include <Utils/Tree.h>
#include <Utils/Stream.h>

#include <vector>

namespace {
constexpr ClassID kTreeClassID = MakeClassID("TRE", 0);
}

Tree::Tree(Saveable* root) : root(root) {}

Tree::~Tree()
{
    Tree::FreeThis();
}

void Tree::FreeAll()
{
    FreeThis();
}

void Tree::FreeThis()
{
    // Objects go in reverse order of their ids, the newest first. The root is not among them.
    for (size_t i = nodes.size(); i-- > 0;)
        delete nodes[i].object;
    nodes.clear();
}

// Forgets the nodes without deleting their objects, so whoever else holds the pointers must free
// them.
void Tree::FreeThisKeepObjects()
{
    nodes.clear();
}

ClassID Tree::GetClassID() const
{
    return kTreeClassID;
}

bool Tree::IsA(ClassID id) const
{
    return id == kTreeClassID;
}

// The target must be another tree, because its own nodes are freed first. Its root is left as it
// was.
void Tree::CloneNodesInto(Tree& target) const
{
    target.FreeThis();
    target.nodeClass = nodeClass;
    // For a moment both trees hold the same object pointers. The loop replaces each with a clone,
    // or with null if the clone is no Saveable, so that no object is deleted twice.
    target.nodes = nodes;
    for (TreeNode& node : target.nodes) {
        if (!node.object)
            continue;
        Base* copy = node.object->Clone();
        node.object = dynamic_cast<Saveable*>(copy);
        if (!node.object)
            delete copy;
    }
}

Base* Tree::Clone() const
{
    // The copy has a null root, so GetID(nullptr) on it gives kRootID and AddNode with a null
    // parent adds at the top level.
    Tree* copy = new Tree(nullptr);
    CloneNodesInto(*copy);
    return copy;
}

// Returns the new id, or kNoneID when the parent is unknown or the tree is full; the object then
// still belongs to the caller.
unsigned short Tree::AddNode(Saveable* object, unsigned short parentId)
{
    if (parentId == kNoneID)
        return kNoneID;
    if (parentId != kRootID && parentId >= nodes.size())
        return kNoneID;
    if (nodes.size() >= static_cast<size_t>(kMaxNodes))
        return kNoneID;

    const unsigned short id = static_cast<unsigned short>(nodes.size());
    TreeNode node;
    node.object = object;
    node.parent = parentId;
    node.child = kNoneID;
    node.sibling = kNoneID;
    if (parentId == kRootID) {
        // Top-level nodes are appended: the one node without a sibling is the end of their chain.
        // Adding ids 0 and 1 under the root sets the sibling of 0 to 1.
        for (TreeNode& other : nodes) {
            if (other.parent == kRootID && other.sibling == kNoneID) {
                other.sibling = id;
                break;
            }
        }
    } else {
        // Children are put in front instead. Adding 2 and then 3 under node 0 gives child 3, whose
        // sibling is 2.
        node.sibling = nodes[parentId].child;
        nodes[parentId].child = id;
    }
    nodes.push_back(node);
    return id;
}

unsigned short Tree::AddNode(Saveable* object, const Saveable* parent)
{
    return AddNode(object, GetID(parent));
}

unsigned short Tree::GetID(const Saveable* object) const
{
    if (object == root)
        return kRootID;
    // Searches from the end, so an object added twice yields its latest id.
    for (size_t i = nodes.size(); i-- > 0;) {
        if (nodes[i].object == object)
            return static_cast<unsigned short>(i);
    }
    return kNoneID;
}

// Compares links id by id and ignores the objects. The same shape built in another order counts as
// different.
bool Tree::EqualStructure(const Tree* other) const
{
    if (!other || other->nodes.size() != nodes.size())
        return false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TreeNode& a = nodes[i];
        const TreeNode& b = other->nodes[i];
        if (a.parent != b.parent || a.child != b.child || a.sibling != b.sibling)
            return false;
    }
    return true;
}

int Tree::FileSize() const
{
    int total = 0;
    for (const TreeNode& node : nodes) {
        if (node.object)
            total += node.object->FileSize();
    }
    return total;
}

bool Tree::LinksAreSound() const
{
    const size_t count = nodes.size();
    if (count > static_cast<size_t>(kMaxNodes))
        return false;

    // Child and sibling links name a node or none; a parent names a node, the
    // root, or none.
    std::vector<int> incoming(count, 0);
    for (const TreeNode& node : nodes) {
        for (unsigned short link : {node.child, node.sibling}) {
            if (link == kNoneID)
                continue;
            if (link >= count)
                return false;
            if (++incoming[link] > 1)
                return false; // reached twice: not a tree
        }
        if (node.parent >= count && node.parent != kRootID && node.parent != kNoneID)
            return false;
    }

    // Every walk along child and sibling links must end: remove nodes without
    // an incoming link until none is left; whatever stays lies on a cycle.
    std::vector<unsigned short> ready;
    for (size_t i = 0; i < count; ++i) {
        if (incoming[i] == 0)
            ready.push_back(static_cast<unsigned short>(i));
    }
    size_t removed = 0;
    while (!ready.empty()) {
        unsigned short id = ready.back();
        ready.pop_back();
        ++removed;
        // If node 0 has child 1 and node 1 has sibling 0, both have an incoming link, nothing
        // becomes ready, and 0 removed against 2 nodes reveals the cycle.
        for (unsigned short link : {nodes[id].child, nodes[id].sibling}) {
            if (link != kNoneID && --incoming[link] == 0)
                ready.push_back(link);
        }
    }
    if (removed != count)
        return false;

    // Every parent chain must reach the root (or none) within `count` steps.
    for (size_t i = 0; i < count; ++i) {
        unsigned short at = nodes[i].parent;
        size_t steps = 0;
        while (at != kRootID && at != kNoneID) {
            if (++steps > count)
                return false;
            at = nodes[at].parent;
        }
    }
    return true;
}

bool Tree::ReadChunk(Stream* stream, unsigned char id)
{
    switch (id) {
    case 1: {
        uint16_t count;
        if (!stream->ReadValue(count))
            return false;
        // Each node takes three 16-bit links, so 100 nodes need 600 bytes. Checking this before
        // the resize keeps a wrong count from allocating for data that is not there.
        if (count > kMaxNodes || static_cast<int64_t>(count) * 6 > stream->BytesLeft())
            return false;
        FreeThis();
        nodes.resize(count);
        for (TreeNode& node : nodes) {
            if (!stream->ReadValue(node.child) || !stream->ReadValue(node.parent) ||
                !stream->ReadValue(node.sibling)) {
                nodes.clear();
                return false;
            }
        }
        if (!LinksAreSound()) {
            nodes.clear();
            return false;
        }
        return true;
    }
    case 2: {
        uint16_t nodeId;
        if (!stream->ReadValue(nodeId))
            return false;
        // The link table must have been read already, and a second object for the same node is
        // refused, as it would overwrite the first.
        if (nodeId >= nodes.size() || nodes[nodeId].object)
            return false;
        Saveable* object = stream->LoadClassOf(nodeClass);
        if (!object)
            return false;
        nodes[nodeId].object = object;
        return true;
    }
    default:
        return true;
    }
}

bool Tree::WriteChunks(Stream* stream) const
{
    if (!stream->BeginChunk(1))
        return false;
    if (!stream->WriteValue(static_cast<uint16_t>(nodes.size())))
        return false;
    for (const TreeNode& node : nodes) {
        if (!stream->WriteValue(node.child) || !stream->WriteValue(node.parent) ||
            !stream->WriteValue(node.sibling))
            return false;
    }
    if (!stream->EndChunk())
        return false;

    // Nodes without an object get no chunk and come back empty, with their links intact.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].object)
            continue;
        if (!stream->BeginChunk(2) || !stream->WriteValue(static_cast<uint16_t>(i)) ||
            !nodes[i].object->Write(stream) || !stream->EndChunk())
            return false;
    }
    return true;
}
