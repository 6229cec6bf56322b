/*
 * Stores the first non-null part; later setPart calls leave it.
 */
#include <model/KT840TypeLogicImpl.hpp>

KT840TypeLogicImpl::~KT840TypeLogicImpl() = default;

void KT840TypeLogicImpl::setPart(KT840TypeLogic* part)
{
    if (!part_)
        part_ = part;
}
