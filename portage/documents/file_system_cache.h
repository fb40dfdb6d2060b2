// The part of a remote site's folder tree that the user has seen: every
// entry a listing returned, arranged by parent, each with its own copy of
// the attributes and a flag saying whether its own listing is complete.
// No input or output, no limit, no expiry: entries go when a listing
// replaces them, when the document drops a folder, or with the cache.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/records/file_attributes.h"
#include "foundation/base/unknown.h"

class CacheNode {
public:
    // Keeps a clone of `attributes` (none for a holder of detached nodes).
    explicit CacheNode(const FileAttributes* attributes = nullptr, CacheNode* parent = nullptr);
    ~CacheNode();
    CacheNode(const CacheNode&) = delete;
    CacheNode& operator=(const CacheNode&) = delete;

    int GetCount() const { return int(m_children.size()); }
    // An index outside the children throws std::out_of_range.
    CacheNode* GetChild(int index) const { return m_children.at(size_t(index)).get(); }
    // A reference for the caller; null when there are no children.
    FileAttributes* GetChildAttributes(int index) const;
    // A reference for the caller.
    FileAttributes* GetAttributes() const;
    // The node's own copy, no reference added.
    FileAttributes* PeekAttributes() const { return m_attributes.Get(); }
    // Ignored for null or for the copy the node already holds.
    void SetAttributes(const FileAttributes* attributes);
    CacheNode* GetParent() const { return m_parent; }

    CacheNode* AddChild(const FileAttributes* attributes);
    // The node's parent link becomes this node.
    void AdoptChild(std::unique_ptr<CacheNode> child);
    // Appends without touching the node's parent link (a holder's use).
    void HoldChild(std::unique_ptr<CacheNode> child) { m_children.push_back(std::move(child)); }
    // Every child of source, in order, goes below target (expected empty),
    // with source's listed flag.
    static bool MoveChildren(CacheNode* target, CacheNode* source);
    void RemoveAllChildren() { m_children.clear(); }
    std::unique_ptr<CacheNode> PopFirstChild();
    // Every child at once, in order, parent links untouched.
    std::vector<std::unique_ptr<CacheNode>> TakeAllChildren();
    // Takes the child at index out; the others close up.
    std::unique_ptr<CacheNode> TakeChild(int index);
    // Puts a node in place of the child at index, deleting the old one.
    void ReplaceChild(int index, std::unique_ptr<CacheNode> node);

    bool IsListed() const { return m_listed; }
    void SetListed(bool listed) { m_listed = listed; }

private:
    std::vector<std::unique_ptr<CacheNode>> m_children;
    CacheNode* m_parent;
    bool m_listed = false;
    VUnknownPointer<FileAttributes> m_attributes;
};

class FileSystemCache {
public:
    FileSystemCache() = default;
    virtual ~FileSystemCache() = default;
    FileSystemCache(const FileSystemCache&) = delete;
    FileSystemCache& operator=(const FileSystemCache&) = delete;

    int SetCaseSensitive(int caseSensitive)
    {
        m_caseSensitive = caseSensitive;
        return 1;
    }
    bool IsCaseSensitive() const { return m_caseSensitive != 0; }
    // 0 when the names are equal under the cache's case rule.
    int CompareNames(const char* a, const char* b) const;
    // Same attribute bits and name, and the same parent path unless nameOnly.
    bool IsSame(const FileAttributes* a, const FileAttributes* b, bool nameOnly) const;

    int GetRootCount() const { return int(m_roots.size()); }
    // Null outside the roots.
    CacheNode* GetRoot(int index) const;
    // A child of parent, or a new root without one.
    CacheNode* AddItem(CacheNode* parent, const FileAttributes* attributes);
    // False, changing nothing, when the entry is null; an index outside the
    // roots throws std::out_of_range.
    bool RemoveRoot(int index);
    // Every root with its sub-tree.
    void Clear() { m_roots.clear(); }
    // The first child of node (a root without one) with that name.
    bool FindChildByName(CacheNode* node, const char* name, CacheNode** out) const;
    CacheNode* FindChildByAttributes(CacheNode* node, const FileAttributes* attributes, int* index) const;
    // Empties node into holder (whose earlier children are deleted first),
    // or deletes the children without one; clears node's listed flag.
    bool DetachChildren(CacheNode* node, CacheNode* holder);
    // Puts the sub-trees the user had opened below the new entries of the
    // same name; keeps the old entries when the new listing brought none.
    // Leaves previous empty.
    bool MergeChildren(CacheNode* node, CacheNode* previous);

private:
    std::vector<std::unique_ptr<CacheNode>> m_roots;
    int m_caseSensitive = 0;
};
