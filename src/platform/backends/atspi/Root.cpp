/*
 * Keeps the windows on offer and translates between paths, objects and the references put into
 * D-Bus messages. Resolve looks a window up by number and describes the node anew, and PathOf,
 * ChildPaths and IndexInParent work on the object it filled. Requests for actions are gathered
 * here by window number until they are taken as one batch.
 */
#include "backends/atspi/Root.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <utility>

namespace Fw {

// Each entry has its own allocation, so the reference returned stays valid while FWindows grows,
// until RemoveWindow. Counting up before use makes the first number 1, which keeps 0 free for the
// application.
TAtspiWindowEntry& TAtspiRoot::AddWindow(IAtspiWindow& window, bool active)
{
    auto entry = std::make_unique<TAtspiWindowEntry>();
    entry->Window = &window;
    entry->Number = ++FLastNumber;
    entry->Active = active;
    FWindows.push_back(std::move(entry));
    return *FWindows.back();
}

// Matches by address and destroys the entry: `entry` itself and every TAtspiObject still pointing
// to it dangle afterwards.
void TAtspiRoot::RemoveWindow(const TAtspiWindowEntry& entry)
{
    std::erase_if(FWindows, [&](const auto& w) { return w.get() == &entry; });
}

TAtspiWindowEntry* TAtspiRoot::Find(const IAtspiWindow& window) const
{
    for (const auto& w : FWindows)
        if (w->Window == &window)
            return w.get();
    return nullptr;
}

TAtspiWindowEntry* TAtspiRoot::Find(int number) const
{
    for (const auto& w : FWindows)
        if (w->Number == number)
            return w.get();
    return nullptr;
}

std::vector<TAtspiWindowEntry*> TAtspiRoot::Windows() const
{
    std::vector<TAtspiWindowEntry*> windows;
    for (const auto& w : FWindows)
        if (w->Tree() != nullptr)
            windows.push_back(w.get());
    return windows;
}

std::vector<int> TAtspiRoot::WindowNumbers() const
{
    std::vector<int> numbers;
    for (const auto& w : FWindows)
        numbers.push_back(w->Number);
    return numbers;
}

bool TAtspiRoot::Resolve(std::string_view path, TAtspiObject& object) const
{
    const auto parsed = ParseObjectPath(path);
    return parsed && Resolve(parsed->Window, parsed->Node, object);
}

// Window 0 is the application, whatever `node` says. On failure `object` keeps a null Window and
// so looks like the application: the result must be checked before it is used.
bool TAtspiRoot::Resolve(int window, TAccNodeId node, TAtspiObject& object) const
{
    object = {};
    if (window == 0)
        return true;
    TAtspiWindowEntry* entry = Find(window);
    if (entry == nullptr || entry->Tree() == nullptr || !entry->Tree()->Describe(node, object.Desc))
        return false;
    // Set only once Describe has succeeded, so a non-null Window means that the node was there.
    object.Window = entry;
    object.Node = node;
    return true;
}

std::string TAtspiRoot::PathOf(const TAtspiObject& object)
{
    return object.IsApplication() ? ATSPI_ROOT_PATH : NodePath(object.Window->Number, object.Node);
}

std::vector<std::string> TAtspiRoot::ChildPaths(const TAtspiObject& object) const
{
    std::vector<std::string> paths;
    if (object.IsApplication()) {
        for (const TAtspiWindowEntry* w : Windows())
            paths.push_back(NodePath(w->Number, ACC_ROOT));
    } else {
        for (const TAccNodeId child : object.Tree().Children(object.Node))
            paths.push_back(NodePath(object.Window->Number, child));
    }
    return paths;
}

std::int32_t TAtspiRoot::IndexInParent(const TAtspiObject& object) const
{
    if (object.IsApplication())
        return -1;
    // Left as it is, this is the application, which is the parent of a window's root node. With
    // windows 1 and 3 having trees, the root of window 3 is found at index 1.
    TAtspiObject parent;
    if (object.Node != ACC_ROOT && !Resolve(object.Window->Number, object.Desc.Parent, parent))
        return -1;
    const auto siblings = ChildPaths(parent);
    // Paths serve as the identity to compare, as window and node number together make each one
    // distinct.
    const auto it = std::find(siblings.begin(), siblings.end(), PathOf(object));
    return it == siblings.end() ? -1 : static_cast<std::int32_t>(it - siblings.begin());
}

int TAtspiRoot::AppendNode(sd_bus_message* message, const TAtspiWindowEntry& window, TAccNodeId node) const
{
    if (node == ACC_NO_NODE)
        return AppendReference(message, "", ATSPI_NULL_PATH);
    return AppendReference(message, NodePath(window.Number, node));
}

int TAtspiRoot::AppendReference(sd_bus_message* message, const std::string& path) const
{
    return AppendReference(message, UniqueName.c_str(), path.c_str());
}

int TAtspiRoot::AppendReference(sd_bus_message* message, const char* bus, const char* path)
{
    return sd_bus_message_append(message, "(so)", bus, path);
}

// A window is listed once however often it asks, in the order of the first requests.
void TAtspiRoot::ActionRequested(int window)
{
    if (std::find(FActionRequests.begin(), FActionRequests.end(), window) == FActionRequests.end())
        FActionRequests.push_back(window);
}

std::vector<int> TAtspiRoot::TakeActionRequests()
{
    // The list is empty again before the caller runs anything, so a request made meanwhile waits
    // for the next call.
    return std::exchange(FActionRequests, {});
}

} // namespace Fw
