// std::_Facet_Register, which the STL's <locale> calls for each facet it creates for this
// module on first use: the facets are kept in a list and released when the module's exit
// table runs, as the static part of Microsoft's runtime does.
#include <stdlib.h>

#include <xlocale>

namespace {
struct FacetNode {
  std::_Facet_base* facet;
  FacetNode* next;
};
FacetNode* facets = nullptr;

void ReleaseFacets() {
  while (FacetNode* each = facets) {
    facets = each->next;
    delete each->facet->_Decref();
    delete each;
  }
}
}  // namespace

namespace std {
void __cdecl _Facet_Register(_Facet_base* facet) {
  if (facets == nullptr) atexit(ReleaseFacets);
  facets = new FacetNode{facet, facets};
}
}  // namespace std
