#pragma once

// What a drop target proposes while a drag is over it.
enum class SlotDropProposal { move, copy, cancel };
