// Compiled with -m32 -fsyntax-only by the layout check: the variable block's fields sit where a
// 32-bit script host writes them. Nothing is run, so the check holds on any machine that can
// compile for 32-bit x86.

#include "access/InstallerVariableBlock.h"

#include <cstddef>

using hlp::InstallerVariableBlock;

static_assert(sizeof(void*) == 4, "the layout check needs a 32-bit build");
static_assert(offsetof(InstallerVariableBlock, maxVariables) == 8, "maximum variables at 8");
static_assert(offsetof(InstallerVariableBlock, nameSlotWidth) == 12, "name slot width at 12");
static_assert(offsetof(InstallerVariableBlock, valueSlotWidth) == 16, "value slot width at 16");
static_assert(offsetof(InstallerVariableBlock, variableCount) == 20, "variable count at 20");
static_assert(offsetof(InstallerVariableBlock, nameTable) == 24, "name table at 24");
static_assert(offsetof(InstallerVariableBlock, valueTable) == 28, "value table at 28");
static_assert(offsetof(InstallerVariableBlock, parameter) == 40, "parameter string at 40");
static_assert(sizeof(InstallerVariableBlock) == 44, "the block ends at 44");
