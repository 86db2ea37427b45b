function MyObj(men1,men2,men3)
{
this.men1=men1;//属性
 this.men2=men2;//属性
 this.men3=men3;//属性
 this.all=fuckall;//方法
 }
 function fuckall ()
 {
 return this.men1+String(this.men2)+this.men3;
 }
function OX(what,time,temp)//返回自定义对象
{
var sb=new MyObj(what,time,temp);
return sb;
}
function OXOX(what,time,temp)//调用自定义对象
{
var sb=new MyObj(what,time,temp);
return sb.all();
}//JS自定义对象掩演示
//CTRL+F查找，CTRL+G复制，CTRL+M生成易语言代码，CTRL+Q清空，F3查找下一个
//CTRL+F3查找上一个