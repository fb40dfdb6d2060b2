/*
 * Holds a tree of file attributes in which each node owns its children, and carries known
 * sub-trees over when a folder is listed again. DetachChildren moves a folder's children into a
 * holder, new items are added with AddItem, and MergeChildren hands back from the holder what
 * still matches. Nodes change hands as unique pointers, and the parent link is set again when a
 * node takes its new place.
 */
#include "portage/documents/file_system_cache.h"

#include <strings.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

FileAttributes* CloneAttributes(const FileAttributes* attributes)
{
    return attributes ? static_cast<FileAttributes*>(attributes->Clone()) : nullptr;
}

}  // namespace

CacheNode::CacheNode(const FileAttributes* attributes, CacheNode* parent)
    : m_parent(parent), m_attributes(CloneAttributes(attributes))
{
}

CacheNode::~CacheNode()
{
    // Deep trees go level by level rather than by deep recursion.
    while (!m_children.empty()) {
        // The child's own children are moved up into this list before it is destroyed, so it dies
        // with an empty list and its destructor has nothing to descend into. In a chain a, b, c,
        // node a goes first, then b, then c.
        std::unique_ptr<CacheNode> child = std::move(m_children.back());
        m_children.pop_back();
        while (!child->m_children.empty()) {
            m_children.push_back(std::move(child->m_children.back()));
            child->m_children.pop_back();
        }
    }
}

FileAttributes* CacheNode::GetChildAttributes(int index) const
{
    // Only the empty list is caught here; otherwise the index must be in range. The result is a
    // new reference, as from GetAttributes.
    if (m_children.empty())
        return nullptr;
    return GetChild(index)->GetAttributes();
}

FileAttributes* CacheNode::GetAttributes() const
{
    FileAttributes* attributes = m_attributes.Get();
    if (attributes)
        attributes->AddRef();
    return attributes;
}

void CacheNode::SetAttributes(const FileAttributes* attributes)
{
    // Null keeps the present attributes rather than clearing them, and passing the node's own
    // object saves a needless clone.
    if (attributes == nullptr || attributes == m_attributes.Get())
        return;
    m_attributes = CloneAttributes(attributes);
}

CacheNode* CacheNode::AddChild(const FileAttributes* attributes)
{
    m_children.push_back(std::make_unique<CacheNode>(attributes, this));
    // The pointer stays valid while the node is in the tree: growth of the vector moves the owning
    // pointers, not the nodes.
    return m_children.back().get();
}

void CacheNode::AdoptChild(std::unique_ptr<CacheNode> child)
{
    if (!child)
        return;
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

bool CacheNode::MoveChildren(CacheNode* target, CacheNode* source)
{
    if (target == nullptr || source == nullptr)
        return false;
    // The target's old children are destroyed before the source's are read, so the two must be
    // different nodes.
    target->m_children.clear();
    for (auto& child : source->m_children) {
        child->m_parent = target;
        target->m_children.push_back(std::move(child));
    }
    source->m_children.clear();
    // The listed flag describes the children, so it goes along with them; the source's own flag is
    // left as it was.
    target->m_listed = source->m_listed;
    return true;
}

std::unique_ptr<CacheNode> CacheNode::PopFirstChild()
{
    if (m_children.empty())
        return nullptr;
    return TakeChild(0);
}

std::vector<std::unique_ptr<CacheNode>> CacheNode::TakeAllChildren()
{
    std::vector<std::unique_ptr<CacheNode>> children;
    // The children still name this node as their parent until another node adopts them.
    children.swap(m_children);
    return children;
}

std::unique_ptr<CacheNode> CacheNode::TakeChild(int index)
{
    // A bad index, a negative one included, becomes too large for at(), which throws before
    // anything is changed.
    std::unique_ptr<CacheNode> child = std::move(m_children.at(size_t(index)));
    m_children.erase(m_children.begin() + index);
    return child;
}

void CacheNode::ReplaceChild(int index, std::unique_ptr<CacheNode> node)
{
    // The new node must not be null. The child it replaces is destroyed with its whole sub-tree,
    // and the other indexes stay the same.
    node->m_parent = this;
    m_children.at(size_t(index)) = std::move(node);
}

int FileSystemCache::CompareNames(const char* a, const char* b) const
{
    return m_caseSensitive ? strcmp(a, b) : strcasecmp(a, b);
}

bool FileSystemCache::IsSame(const FileAttributes* a, const FileAttributes* b, bool nameOnly) const
{
    // A null matches nothing, not even another null.
    if (a == nullptr || b == nullptr)
        return false;
    return a->IsSameEntry(b, m_caseSensitive != 0, nameOnly);
}

CacheNode* FileSystemCache::GetRoot(int index) const
{
    if (index < 0 || size_t(index) >= m_roots.size())
        return nullptr;
    return m_roots[size_t(index)].get();
}

CacheNode* FileSystemCache::AddItem(CacheNode* parent, const FileAttributes* attributes)
{
    // Without a parent the item becomes a new root.
    if (parent)
        return parent->AddChild(attributes);
    m_roots.push_back(std::make_unique<CacheNode>(attributes, nullptr));
    return m_roots.back().get();
}

bool FileSystemCache::RemoveRoot(int index)
{
    // Unlike GetRoot, which answers null, an index out of range throws here.
    if (!m_roots.at(size_t(index)))
        return false;
    m_roots.erase(m_roots.begin() + index);
    return true;
}

bool FileSystemCache::FindChildByName(CacheNode* node, const char* name, CacheNode** out) const
{
    auto matches = [&](CacheNode* child) {
        FileAttributes* attributes = child ? child->PeekAttributes() : nullptr;
        return attributes && CompareNames(attributes->GetName(), name) == 0;
    };
    // A null node means the roots are searched. The first match wins, and the out value is written
    // only then.
    if (node == nullptr) {
        for (const auto& root : m_roots)
            if (matches(root.get())) {
                *out = root.get();
                return true;
            }
        return false;
    }
    for (int i = 0; i < node->GetCount(); i++)
        if (matches(node->GetChild(i))) {
            *out = node->GetChild(i);
            return true;
        }
    return false;
}

CacheNode* FileSystemCache::FindChildByAttributes(CacheNode* node, const FileAttributes* attributes,
                                                  int* index) const
{
    // A null node finds nothing here, whereas FindChildByName would search the roots.
    if (node == nullptr)
        return nullptr;
    for (int i = 0; i < node->GetCount(); i++) {
        CacheNode* child = node->GetChild(i);
        if (IsSame(attributes, child->PeekAttributes(), true)) {
            if (index)
                *index = i;
            return child;
        }
    }
    return nullptr;
}

bool FileSystemCache::DetachChildren(CacheNode* node, CacheNode* holder)
{
    if (node == nullptr)
        return false;
    // Whatever an earlier refresh left in the holder is destroyed first, so it cannot mix with
    // this folder's children.
    if (holder)
        holder->RemoveAllChildren();
    // Without a holder the children are destroyed when this vector goes out of scope.
    std::vector<std::unique_ptr<CacheNode>> children = node->TakeAllChildren();
    if (holder)
        for (auto& child : children)
            holder->HoldChild(std::move(child));
    // The folder's content is unknown until it is listed again; MergeChildren does not touch this
    // flag on the node.
    node->SetListed(false);
    return true;
}

bool FileSystemCache::MergeChildren(CacheNode* node, CacheNode* previous)
{
    if (node == nullptr)
        return false;
    if (previous == nullptr || previous->GetCount() == 0)
        return true;
    // Taken once before the loop, because adopting a child changes the count. Tested inside, the
    // first of two old children would be adopted and the second treated as if a new listing
    // existed, and so lost.
    bool listedNothing = node->GetCount() == 0;
    for (std::unique_ptr<CacheNode>& old : previous->TakeAllChildren()) {
        if (listedNothing) {
            node->AdoptChild(std::move(old));
            continue;
        }
        // The new node keeps its fresh attributes and gains the old sub-tree. If the old children
        // are docs with three entries and tmp with two, and the new ones docs and src, docs gets
        // its three back and tmp is destroyed with the vector. An old child without children has
        // nothing to hand over.
        if (old->GetCount() != 0)
            if (CacheNode* match = FindChildByAttributes(node, old->PeekAttributes(), nullptr))
                CacheNode::MoveChildren(match, old.get());
    }
    return true;
}
