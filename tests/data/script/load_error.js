function ok(a) {
  return a;
}
var broken = 1 +;
function after() {}
