// A program that links both definitions of one name.
namespace velmora::probe {
int first();
int second();
} // namespace velmora::probe

int main() { return velmora::probe::first() + velmora::probe::second() == 199 ? 0 : 1; }
