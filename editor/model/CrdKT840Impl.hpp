#pragma once

#include <parts/IVBNonGUIPartImplBase.hpp>

class CrdKT840;

// The notifier of a CrdKT840 part.
class CrdKT840Impl : public IVBNonGUIPartImplBase<CrdKT840>
{
};
