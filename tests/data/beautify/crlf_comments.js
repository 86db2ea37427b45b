/* header
   with CR LF lines
*/
var a = 1;



/**
 * Adds.
 * @param {number} x
 */
function add(x, y) { // sum
  return x + y;
}
