/*
 * Fills an AIContextItem from a path and the fields a test sets, deriving the name and source when
 * they are left out.
 */
#include "ContextCore/tests/TestSupport/TestItems.h"

namespace ContextCore::Testing {

AIContextItem makeItem(const std::string& path, const TestItemFields& fields)
{
    AIContextItem item;
    item.id = path;
    item.path = path;
    item.resolvedPath = fields.resolvedPath;
    // "/a/b.md" gives "b.md". Without a slash, npos + 1 wraps to 0 and the whole path becomes the
    // name.
    item.name = fields.name.value_or(path.substr(path.rfind('/') + 1));
    item.scope = fields.scope;
    item.kind = fields.kind;
    item.provider = fields.provider;
    item.source = fields.source.value_or(std::string(toString(fields.provider)) + " \xC2\xB7 Test");
    item.logicalBytes = fields.bytes;
    item.allocatedBytes = fields.allocatedBytes;
    item.applicability = fields.applicability;
    return item;
}

} // namespace ContextCore::Testing
